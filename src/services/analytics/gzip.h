// gzip compression of what the uploader posts.
#pragma once

#include <string>
#include <string_view>

namespace tb::analytics {

// gzip of `data` (the whole member, header and trailer included).
std::string Gzip(std::string_view data);

}  // namespace tb::analytics
