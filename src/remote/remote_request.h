// One HTTP GET that a timed sequence sends and waits on:
//
//   RemoteRequest request = RemoteRequest::Image(world(), entry.ImageUrl);
//   while (!request.done()) co_await tb::next_frame();
//   if (request.result().Done()) ...
//
// The request goes out at once. Destroying it before it completes cancels it, so a
// sequence that ends with its object (a scene change) leaves nothing running. Without an
// HTTP client in the world (tests of other areas, tools) every request completes at once
// as a network error.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/world.h"
#include "services/http/http_client.h"

namespace toybox {

class RemoteRequest {
 public:
  static RemoteRequest Text(tb::World& world, std::string_view address);
  static RemoteRequest Image(tb::World& world, std::string_view address);

  RemoteRequest(RemoteRequest&& other) noexcept;
  RemoteRequest& operator=(RemoteRequest&&) = delete;
  RemoteRequest(const RemoteRequest&) = delete;
  RemoteRequest& operator=(const RemoteRequest&) = delete;
  ~RemoteRequest();

  bool done() const { return state_->done; }
  // Why a finished request brought nothing usable, for the debug log: the outcome and the
  // client's reason ("network error (reply body over the limit ...)", "404").
  std::string Failure() const;
  // The reply; meaningful once done().
  const tb::HttpResult& result() const { return state_->result; }
  tb::HttpResult& result() { return state_->result; }

 private:
  struct State {
    bool done = false;
    tb::HttpResult result;
  };
  RemoteRequest(tb::World& world, tb::HttpRequestKind kind, std::string_view address);

  std::shared_ptr<State> state_;
  tb::HttpClient* client_ = nullptr;  // the client that has the request; null once done
  tb::RequestId id_ = 0;
};

}  // namespace toybox
