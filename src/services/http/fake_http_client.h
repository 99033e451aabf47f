// A scriptable HTTP client for tests of the game: it records every request and completes
// one only when the test says so, with whatever result the test gives.
//
// Completions follow the real client's rules: a completed request's callback runs in the
// next Poll() (with the trace hook called first), a request completed while Poll() is
// delivering waits for the following one, and a cancelled request never calls back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/http/http_client.h"

namespace tb {

class FakeHttpClient final : public HttpClient {
 public:
  enum class State {
    kWaiting,    // sent; the test has not completed it yet
    kCompleted,  // completed by the test; the callback runs in the next Poll()
    kDelivered,  // its callback has run
    kCancelled,  // cancelled before its callback ran
  };

  struct Request {
    RequestId id = 0;
    std::string url;
    HttpRequestKind kind = HttpRequestKind::kText;
    State state = State::kWaiting;
  };

  RequestId GetText(std::string url, Callback done) override;
  RequestId GetImage(std::string url, Callback done) override;
  void Poll() override;
  void Cancel(RequestId id) override;
  std::size_t InFlight() const override;

  // Every request sent, in the order sent.
  const std::vector<Request>& requests() const { return requests_; }
  // The ids of the requests still waiting for the test, in the order sent.
  std::vector<RequestId> Waiting() const;
  // Completes a waiting request with `result`. False (and nothing happens) when the request
  // is unknown, cancelled or already completed.
  bool Complete(RequestId id, HttpResult result);

  // Results as the real client makes them.
  static HttpResult TextReply(std::string body, long status = 200);
  static HttpResult ImageReply(HttpImage image);
  static HttpResult NetworkError(std::string error = "connection refused");

 private:
  RequestId Send(HttpRequestKind kind, std::string url, Callback done);
  Request* Find(RequestId id);

  std::vector<Request> requests_;
  std::unordered_map<RequestId, Callback> callbacks_;
  struct Completion {
    RequestId id = 0;
    std::uint64_t sequence = 0;
    HttpResult result;
  };
  std::deque<Completion> completions_;
  std::uint64_t next_sequence_ = 0;
  bool polling_ = false;
};

}  // namespace tb
