// How the world's components reach the HTTP client: a passive module of the world that
// holds the client the program made and the base address relative addresses resolve to.
//
//   tb::HttpPort::Install(world, client, "http://127.0.0.1:8765/");
//   if (tb::HttpPort* http = tb::HttpPort::Of(world)) http->GetText("promo/a.txt", done);
//
// The port does not own the client and never polls it: whoever made the client polls it
// once per frame (the program's session does, before the world's step) and keeps it alive
// for as long as the world.
#pragma once

#include <string>
#include <string_view>

#include "engine/world.h"
#include "services/http/http_client.h"

namespace tb {

// `address` as an absolute address: one with a scheme ("https:", "market:") is kept as it
// is; a relative one is joined to `base` ("promo/a.png" to "http://h:1/x/" gives
// "http://h:1/x/promo/a.png", "/a.png" gives "http://h:1/a.png"). An empty address, or any
// relative one when the base is empty, stays as it is, and the client refuses it.
std::string ResolveAddress(std::string_view base, std::string_view address);

class HttpPort final : public FrameSystem {
 public:
  HttpPort(HttpClient& client, std::string base) : client_(&client), base_(std::move(base)) {}

  // Adds the port to `world`, or repoints the one it has.
  static HttpPort& Install(World& world, HttpClient& client, std::string base = {});
  // The world's port; null when the program gave the world no HTTP client.
  static HttpPort* Of(const World& world) { return world.GetSystem<HttpPort>(); }

  RequestId GetText(std::string_view address, HttpClient::Callback done) {
    return client_->GetText(Resolve(address), std::move(done));
  }
  RequestId GetImage(std::string_view address, HttpClient::Callback done) {
    return client_->GetImage(Resolve(address), std::move(done));
  }
  void Cancel(RequestId id) { client_->Cancel(id); }

  std::string Resolve(std::string_view address) const { return ResolveAddress(base_, address); }
  HttpClient& client() { return *client_; }
  const std::string& base() const { return base_; }

  void Run(World&) override {}

 private:
  HttpClient* client_;
  std::string base_;
};

}  // namespace tb
