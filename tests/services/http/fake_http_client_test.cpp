/*
 * Drives the fake HTTP client by hand: a test sends requests, chooses their replies with Complete
 * and receives them from the next Poll. A request moves from waiting to completed to delivered, or
 * ends as cancelled, and these tests check that each step happens at its proper time. The last one
 * holds the fake to the same order inside callbacks that the real client's tests demand, so code
 * tested against the fake meets the same sequence.
 */
#include "services/http/fake_http_client.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tb {
namespace {

using State = FakeHttpClient::State;

TEST(FakeHttpClientTest, RecordsRequestsAndDeliversCompletionsInTheNextPoll) {
  FakeHttpClient http;
  std::optional<HttpResult> text;
  std::optional<HttpResult> image;
  const RequestId a = http.GetText("http://a/link", [&](HttpResult r) { text = std::move(r); });
  const RequestId b = http.GetImage("http://a/pic", [&](HttpResult r) { image = std::move(r); });

  ASSERT_EQ(http.requests().size(), 2u);
  EXPECT_EQ(http.requests()[0].url, "http://a/link");
  EXPECT_EQ(http.requests()[0].kind, HttpRequestKind::kText);
  EXPECT_EQ(http.requests()[1].kind, HttpRequestKind::kImage);
  // Waiting lists the unanswered requests in the order they were sent.
  EXPECT_EQ(http.Waiting(), (std::vector<RequestId>{a, b}));
  EXPECT_EQ(http.InFlight(), 2u);

  // Answers the second request first, to show that replies need not follow the order of sending.
  // The picture is 1 x 1, hence four bytes.
  EXPECT_TRUE(http.Complete(b, FakeHttpClient::ImageReply({1, 1, {1, 2, 3, 4}})));
  EXPECT_FALSE(image) << "not before Poll";
  EXPECT_EQ(http.requests()[1].state, State::kCompleted);
  http.Poll();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->outcome, "done");
  EXPECT_EQ(image->image.rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(http.requests()[1].state, State::kDelivered);
  // Poll delivers only what was completed; the first request goes on waiting.
  EXPECT_FALSE(text);

  EXPECT_TRUE(http.Complete(a, FakeHttpClient::TextReply("Not Found", 404)));
  // The refused second reply must not replace the first, which the checks after Poll confirm with
  // "404" and "Not Found".
  EXPECT_FALSE(http.Complete(a, FakeHttpClient::TextReply("again"))) << "completes once";
  EXPECT_FALSE(http.Complete(99, FakeHttpClient::NetworkError()));
  http.Poll();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->outcome, "404");
  EXPECT_EQ(text->body, "Not Found");
  EXPECT_EQ(http.InFlight(), 0u);
}

TEST(FakeHttpClientTest, CancelledRequestsNeverCallBack) {
  FakeHttpClient http;
  int called = 0;
  const RequestId waiting = http.GetText("http://a/1", [&](HttpResult) { ++called; });
  const RequestId completed = http.GetText("http://a/2", [&](HttpResult) { ++called; });
  // Completed but not yet delivered: cancelling must still stop the callback at this stage.
  http.Complete(completed, FakeHttpClient::TextReply("x"));
  http.Cancel(waiting);
  http.Cancel(completed);
  // Complete reports false for a cancelled request, so a late reply cannot revive it.
  EXPECT_FALSE(http.Complete(waiting, FakeHttpClient::TextReply("x")));
  http.Poll();
  EXPECT_EQ(called, 0);
  EXPECT_EQ(http.InFlight(), 0u);
  EXPECT_EQ(http.requests()[0].state, State::kCancelled);
  EXPECT_EQ(http.requests()[1].state, State::kCancelled);
}

TEST(FakeHttpClientTest, FollowsTheRealClientsOrderInsideCallbacks) {
  FakeHttpClient http;
  std::vector<std::string> trace;
  http.SetTraceHook([&](std::string_view address, std::string_view outcome) {
    trace.push_back(std::string(address) + " " + std::string(outcome));
  });
  RequestId second = 0;
  // The callback reads `second` by reference; it is assigned before the Poll that runs the
  // callback.
  const RequestId first = http.GetText("http://a/1", [&](HttpResult) {
    trace.push_back("first called");
    // The second request already has its reply "y" here, yet the cancel must suppress both its
    // callback and its trace entry.
    http.Cancel(second);
    // A request sent and completed from a callback waits for the next Poll.
    const RequestId next =
        http.GetText("http://a/3", [&](HttpResult) { trace.push_back("third called"); });
    http.Complete(next, FakeHttpClient::NetworkError());
  });
  second = http.GetText("http://a/2", [&](HttpResult) { trace.push_back("second called"); });
  http.Complete(first, FakeHttpClient::TextReply("x"));
  http.Complete(second, FakeHttpClient::TextReply("y"));

  http.Poll();
  EXPECT_EQ(trace, (std::vector<std::string>{"http://a/1 done", "first called"}));
  http.Poll();
  EXPECT_EQ(trace, (std::vector<std::string>{"http://a/1 done", "first called",
                                             "http://a/3 network error", "third called"}));
}

}  // namespace
}  // namespace tb
