/*
 * Turns the addresses components ask for into absolute ones and keeps a single port per world,
 * whose stored base feeds that resolution on each request.
 */
#include "services/http/http_port.h"

#include <memory>

namespace tb {
namespace {

// RFC 3986 scheme: a letter, then letters, digits, '+', '-' or '.', then ':'.
bool HasScheme(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(address[0])) return false;
  // A slash before the colon ends the match, so "promo/a:b.png" counts as relative.
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = address[i];
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

std::string ResolveAddress(std::string_view base, std::string_view address) {
  if (base.empty() || address.empty() || HasScheme(address)) return std::string(address);
  if (address.starts_with('/')) {
    // Keep the base's "scheme://authority" only.
    const auto authority = base.find("//");
    const auto path =
        authority == std::string_view::npos ? base.find('/') : base.find('/', authority + 2);
    return std::string(base.substr(0, path)) + std::string(address);
  }
  std::string joined(base);
  if (!joined.ends_with('/')) joined += '/';
  return joined + std::string(address);
}

HttpPort& HttpPort::Install(World& world, HttpClient& client, std::string base) {
  // Assigning in place keeps pointers already obtained from Of() valid, and their next request
  // uses the new client and base.
  if (HttpPort* port = Of(world)) {
    *port = HttpPort(client, std::move(base));
    return *port;
  }
  return world.AddSystem(Phase::Passive, std::make_unique<HttpPort>(client, std::move(base)));
}

}  // namespace tb
