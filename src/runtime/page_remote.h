// Which promo server a web page may be pointed at by its address (`remote=`).
//
// The promo tiles, their pictures and the links they open all come from the remote base, so a
// link to the game's page with `remote=` naming a stranger's host would put that stranger's
// page one tap from a child. Only the page's own origin is taken, as a relative path ("/promo/"
// or "promo/") or an absolute address on it, or an origin the build lists on purpose
// (TOYBOX_WEB_REMOTES at configure time); anything else is refused with its reason and the
// page keeps its own folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace toybox::runtime {

// "scheme://host[:port]" of an absolute http(s) address, lower-cased, with the scheme's own
// port left out; empty when `address` is not one (no user part, no backslash, no control or
// space character).
std::string OriginOf(std::string_view address);

// The remote base to use for `asked` on a page at `page_base` (its folder, absolute), given
// the build's `allowed` origins. On refusal answers `page_base` and says why in `refused`.
std::string PageRemote(std::string_view asked, const std::string& page_base,
                       const std::vector<std::string>& allowed, std::string* refused);

}  // namespace toybox::runtime
