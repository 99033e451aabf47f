/*
 * Settles which base address a page's remote setting may select. PageRemote sorts the request into
 * a path or a full address, and OriginOf reduces addresses to a comparable scheme, host and port.
 * A refusal falls back to the page's own base.
 */
#include "runtime/page_remote.h"

#include <algorithm>
#include <cctype>

namespace toybox::runtime {
namespace {

// False for spaces, control characters, DEL and backslashes; bytes above 0x7f pass.
bool Clean(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f || c == '\\';
  });
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string OriginOf(std::string_view address) {
  if (!Clean(address)) return {};
  const std::size_t colon = address.find("://");
  if (colon == std::string_view::npos) return {};
  const std::string scheme = Lower(address.substr(0, colon));
  if (scheme != "http" && scheme != "https") return {};
  std::string_view rest = address.substr(colon + 3);
  const std::size_t end = rest.find_first_of("/?#");
  std::string host = Lower(rest.substr(0, end));
  if (host.empty() || host.find('@') != std::string::npos) return {};
  const std::string default_port = scheme == "http" ? ":80" : ":443";
  // The strict size test keeps the subtraction from wrapping and the host from ending up empty.
  // Over https, "Host:443" becomes "host".
  if (host.size() > default_port.size() &&
      host.compare(host.size() - default_port.size(), default_port.size(), default_port) == 0)
    host.resize(host.size() - default_port.size());
  return scheme + "://" + host;
}

std::string PageRemote(std::string_view asked, const std::string& page_base,
                       const std::vector<std::string>& allowed, std::string* refused) {
  // Writes `refused` only on refusal; an accepted request leaves its old text.
  auto refuse = [&](const std::string& why) {
    if (refused) *refused = "remote=" + std::string(asked) + " ignored: " + why;
    return page_base;
  };
  if (asked.empty()) return page_base;
  if (!Clean(asked)) return refuse("not a plain address");
  const std::string page_origin = OriginOf(page_base);
  // A path on the page's own origin; "//host/" would be another host's.
  if (asked.find("://") == std::string_view::npos) {
    if (asked.substr(0, 2) == "//" || asked.find(':') != std::string_view::npos)
      return refuse("another origin than the page's");
    if (page_origin.empty()) return refuse("the page's own origin is unknown");
    if (asked.front() == '/') return page_origin + std::string(asked);
    // Plain joining: a base ending in "/g/" and "p/" give "/g/p/".
    return page_base + std::string(asked);
  }
  const std::string origin = OriginOf(asked);
  if (origin.empty()) return refuse("not an http or https address");
  if (origin == page_origin) return std::string(asked);
  // Only origins are compared, so a path in an allowed entry does not narrow it.
  for (const std::string& ok : allowed)
    if (OriginOf(ok) == origin) return std::string(asked);
  return refuse("only the page's own origin is taken");
}

}  // namespace toybox::runtime
