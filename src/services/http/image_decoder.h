// Turns a downloaded picture into RGBA pixels, refusing oversized ones before decoding.
#pragma once

#include <cstddef>
#include <glm/vec2.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "services/http/http_client.h"

namespace tb {

// Decodes PNG, JPEG, GIF (its first frame) and BMP; other formats are refused unread. The
// header's dimensions are checked first, so a small file that claims a huge picture costs
// nothing, and JPEG tables the decoder would overrun are refused.
// `max_pixels` bounds width x height (0: only the sides are bounded). On failure returns
// nothing and, if `error` is given, says why. Safe to call from any thread.
std::optional<HttpImage> DecodeImage(std::string_view bytes, int max_width, int max_height,
                                     std::string* error = nullptr, std::size_t max_pixels = 0);
// Every check DecodeImage makes before it decodes (format, sides, pixels, tables, scans, how
// far the data inflates): the picture's size when it may be decoded. For a platform whose own
// decoder does the decoding (the browser's).
std::optional<glm::ivec2> CheckImage(std::string_view bytes, int max_width, int max_height,
                                     std::string* error = nullptr, std::size_t max_pixels = 0);
// The same with the picture limits of an HTTP client.
std::optional<HttpImage> DecodeImage(std::string_view bytes, const HttpLimits& limits,
                                     std::string* error = nullptr);

}  // namespace tb
