/*
 * Wraps a callback-style HTTP client in an object that a sequence can poll. The request and the
 * client's callback share one State, which lives until both let go of it.
 */
#include "remote/remote_request.h"

#include <utility>

#include "services/http/http_port.h"

namespace toybox {

RemoteRequest RemoteRequest::Text(tb::World& world, std::string_view address) {
  return RemoteRequest(world, tb::HttpRequestKind::kText, address);
}

RemoteRequest RemoteRequest::Image(tb::World& world, std::string_view address) {
  return RemoteRequest(world, tb::HttpRequestKind::kImage, address);
}

RemoteRequest::RemoteRequest(tb::World& world, tb::HttpRequestKind kind, std::string_view address)
    : state_(std::make_shared<State>()) {
  tb::HttpPort* port = tb::HttpPort::Of(world);
  if (!port) {
    // Completes on the spot with client_ left null, so callers need no special case and the
    // destructor has nothing to cancel.
    state_->result = tb::NetworkErrorResult("no HTTP client in this run");
    state_->done = true;
    return;
  }
  // The callback holds the state, not the request: a request moved or destroyed in the
  // meantime is never written through.
  auto keep = [state = state_](tb::HttpResult result) {
    // The result goes in before the flag, since done() tells the reader that result() is ready.
    state->result = std::move(result);
    state->done = true;
  };
  client_ = &port->client();
  const std::string resolved = port->Resolve(address);
  id_ = kind == tb::HttpRequestKind::kText ? client_->GetText(resolved, std::move(keep))
                                           : client_->GetImage(resolved, std::move(keep));
}

// Emptying the source's client keeps its destructor from cancelling the request that now belongs
// here. The source has no state left, so done() and result() must not be called on it.
RemoteRequest::RemoteRequest(RemoteRequest&& other) noexcept
    : state_(std::move(other.state_)),
      client_(std::exchange(other.client_, nullptr)),
      id_(std::exchange(other.id_, 0)) {}

std::string RemoteRequest::Failure() const {
  const tb::HttpResult& r = state_->result;
  return r.error.empty() ? r.outcome : r.outcome + " (" + r.error + ")";
}

RemoteRequest::~RemoteRequest() {
  if (client_ && state_ && !state_->done) client_->Cancel(id_);
}

}  // namespace toybox
