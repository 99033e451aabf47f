/*
 * Stands in for the network: requests are recorded, and a result is delivered only after the test
 * supplies one. Sending stores the request and its callback under a new id, completing queues a
 * result with a sequence number, and polling delivers the queue in that order. The request records
 * are never removed, so ids stay valid as positions and a test can inspect requests after delivery
 * or cancellation.
 */
#include "services/http/fake_http_client.h"

#include <algorithm>
#include <utility>

namespace tb {

RequestId FakeHttpClient::GetText(std::string url, Callback done) {
  return Send(HttpRequestKind::kText, std::move(url), std::move(done));
}

RequestId FakeHttpClient::GetImage(std::string url, Callback done) {
  return Send(HttpRequestKind::kImage, std::move(url), std::move(done));
}

RequestId FakeHttpClient::Send(HttpRequestKind kind, std::string url, Callback done) {
  // An id is the position plus one: the first request gets 1 and sits at requests_[0], which
  // leaves 0 to mean no request. Removing entries from requests_ would break Find.
  const RequestId id = requests_.size() + 1;
  requests_.push_back({id, std::move(url), kind, State::kWaiting});
  callbacks_.emplace(id, std::move(done));
  return id;
}

FakeHttpClient::Request* FakeHttpClient::Find(RequestId id) {
  if (id == 0 || id > requests_.size()) return nullptr;
  return &requests_[id - 1];
}

void FakeHttpClient::Poll() {
  // A callback that calls Poll() gets an immediate return, so deliveries never nest.
  if (polling_) return;
  polling_ = true;
  struct Unmark {
    bool& polling;
    // Being a destructor, this also clears the flag when a callback throws.
    ~Unmark() { polling = false; }
  } unmark{polling_};

  // Only what was completed before this Poll began; later completions wait for the next one.
  const std::uint64_t end = next_sequence_;
  // With sequences 0 and 1 queued, `end` is 2; a completion made by a callback gets 2 and stays
  // queued. The front is read afresh each round because a callback may cancel a later completion.
  while (!completions_.empty() && completions_.front().sequence < end) {
    Completion completion = std::move(completions_.front());
    completions_.pop_front();
    Request& request = *Find(completion.id);
    // Set before the callback runs, so cancelling its own id from inside it does nothing.
    request.state = State::kDelivered;
    auto callback = callbacks_.find(completion.id);
    Callback done = std::move(callback->second);
    callbacks_.erase(callback);
    // `request` may move once a callback sends a new request: use it before.
    Trace(request.url, completion.result.outcome);
    if (done) done(std::move(completion.result));
  }
}

void FakeHttpClient::Cancel(RequestId id) {
  Request* request = Find(id);
  if (!request || (request->state != State::kWaiting && request->state != State::kCompleted)) {
    return;
  }
  request->state = State::kCancelled;
  callbacks_.erase(id);
  // A result left in the queue would make Poll() look for a callback that has just been erased.
  std::erase_if(completions_, [id](const Completion& c) { return c.id == id; });
}

std::size_t FakeHttpClient::InFlight() const {
  return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(), [](auto& r) {
    return r.state == State::kWaiting || r.state == State::kCompleted;
  }));
}

std::vector<RequestId> FakeHttpClient::Waiting() const {
  std::vector<RequestId> ids;
  for (const Request& request : requests_) {
    if (request.state == State::kWaiting) ids.push_back(request.id);
  }
  return ids;
}

bool FakeHttpClient::Complete(RequestId id, HttpResult result) {
  Request* request = Find(id);
  if (!request || request->state != State::kWaiting) return false;
  request->state = State::kCompleted;
  completions_.push_back({id, next_sequence_++, std::move(result)});
  return true;
}

HttpResult FakeHttpClient::TextReply(std::string body, long status) {
  HttpResult result;
  result.status = status;
  result.outcome = OutcomeForStatus(status);
  result.body = std::move(body);
  return result;
}

HttpResult FakeHttpClient::ImageReply(HttpImage image) {
  HttpResult result;
  result.status = 200;
  result.outcome = OutcomeForStatus(200);
  result.image = std::move(image);
  return result;
}

HttpResult FakeHttpClient::NetworkError(std::string error) {
  return NetworkErrorResult(std::move(error));
}

}  // namespace tb
