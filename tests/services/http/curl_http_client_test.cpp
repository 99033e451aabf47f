// The real client against a real server on the loopback interface: replies, statuses,
// broken connections, refused addresses, redirects, cancelling and the order of callbacks.
#include "services/http/curl_http_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "services/http/http_test_server.h"
#include "support/raw_socket_server.h"

namespace tb {
namespace {

using test::HttpTestServer;
using test::PollFrames;
using test::PollUntil;
using test::RawSocketServer;

// One client serves the whole test, so its trace hook, reachability check and unfinished requests
// carry over from one Fetch to the next.
class CurlHttpClientTest : public ::testing::Test {
 protected:
  // Sends one request and polls until it completes.
  HttpResult Fetch(const std::string& url, HttpRequestKind kind = HttpRequestKind::kText) {
    std::optional<HttpResult> got;
    auto keep = [&got](HttpResult result) { got = std::move(result); };
    if (kind == HttpRequestKind::kText) {
      client_->GetText(url, keep);
    } else {
      client_->GetImage(url, keep);
    }
    EXPECT_TRUE(PollUntil(*client_, [&] { return got.has_value(); })) << url;
    // Holds only if nothing else is under way, so a test must finish or cancel its other requests
    // before it calls Fetch.
    EXPECT_EQ(client_->InFlight(), 0u);
    return got.value_or(HttpResult{});
  }

  HttpTestServer server_;
  // Declared after the server so it goes first: no idle connection outlives the test.
  std::unique_ptr<CurlHttpClient> client_ = std::make_unique<CurlHttpClient>();
};

// A reply with an error status is still a reply: it keeps its body and leaves the error text
// empty. The outcome is "done" for 200 and 201, and the status number as text for 404 and 500.
TEST_F(CurlHttpClientTest, TextRepliesKeepTheirBodyAndStatus) {
  struct Case {
    const char* path;
    const char* outcome;
    long status;
    const char* body;
  } cases[] = {
      {"/text", "done", 200, "hello"},
      {"/status/201", "done", 201, "error page 201"},
      {"/status/404", "404", 404, "error page 404"},
      {"/status/500", "500", 500, "error page 500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const HttpResult result = Fetch(server_.Url(c.path));
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.body, c.body);
    EXPECT_EQ(result.error, "");
  }
}

TEST_F(CurlHttpClientTest, BrokenConnectionsAreNetworkErrorsWithNoBody) {
  struct Case {
    const char* name;
    bool answer;  // send a reply head and the start of a body first
    bool reset;   // reset the connection rather than close it
  } cases[] = {
      {"reset before any reply", false, true},
      {"reset halfway through the body", true, true},
      {"closed halfway through the body", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Plays each broken server by hand. The reply head promises 1000 bytes but only the 4 of
    // "part" follow, so the client can tell that the body is incomplete even when the connection
    // is closed without a reset.
    RawSocketServer raw([&c](int socket) {
      RawSocketServer::ReadRequestHead(socket);
      if (c.answer) {
        RawSocketServer::SendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npart");
      }
      if (c.reset) RawSocketServer::ResetOnClose(socket);
    });
    const HttpResult result = Fetch(raw.Url("/text"));
    EXPECT_TRUE(result.NetworkError());
    EXPECT_EQ(result.body, "");
    EXPECT_NE(result.error, "");
    // A status that arrived before the break is kept, so 200 alone does not mean success; without
    // a reply head it stays 0.
    EXPECT_EQ(result.status, c.answer ? 200 : 0);
  }
}

TEST_F(CurlHttpClientTest, RefusesOtherSchemesWithoutTouchingTheNetwork) {
  // The ftp, gopher and telnet addresses point at this listener, so an attempt to connect would
  // show up in raw.connections() at the end.
  RawSocketServer raw([](int) {});
  // The last address is built with its length, 16 + 1 + 5 = 22, because a plain C string would end
  // at the NUL and leave a valid http address.
  const std::string addresses[] = {
      raw.Url("/", "ftp"),
      raw.Url("/", "gopher"),
      raw.Url("/", "telnet"),
      "file:///etc/hostname",
      "//127.0.0.1/text",
      "not an address",
      "",
      std::string("http://127.0.0.1\0.evil", 22),
  };
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    for (HttpRequestKind kind : {HttpRequestKind::kText, HttpRequestKind::kImage}) {
      std::optional<HttpResult> got;
      auto keep = [&got](HttpResult result) { got = std::move(result); };
      if (kind == HttpRequestKind::kText) {
        client_->GetText(address, keep);
      } else {
        client_->GetImage(address, keep);
      }
      EXPECT_FALSE(got) << "completions come from Poll only";
      // A refused address still counts as in flight until Poll delivers its failure, so callers
      // see the same sequence as for a real request.
      EXPECT_EQ(client_->InFlight(), 1u);
      // One Poll has to be enough, since a refusal waits for nothing from the network.
      client_->Poll();
      ASSERT_TRUE(got);
      EXPECT_TRUE(got->NetworkError());
      EXPECT_EQ(got->body, "");
      EXPECT_NE(got->error, "");
      EXPECT_EQ(client_->InFlight(), 0u);
    }
  }
  EXPECT_EQ(raw.connections(), 0);
}

TEST_F(CurlHttpClientTest, SchemeIsReadWithoutRegardToCase) {
  std::string address = server_.Url("/text");
  // Overwrites the four letters of "http" and leaves the rest of the address as it was.
  address.replace(0, 4, "HTTP");
  EXPECT_EQ(Fetch(address).body, "hello");
}

// /redirect/3 passes through 2 and 1 to 0, which is three hops and still arrives; /redirect/4
// needs one more and fails, as does /loop, which has no end. The /to cases start at an allowed
// http address, so the scheme has to be checked again at each hop.
TEST_F(CurlHttpClientTest, FollowsAtMostThreeRedirectsToHttpOnly) {
  RawSocketServer raw([](int) {});
  struct Case {
    std::string path;
    bool arrives;
  } cases[] = {
      {"/redirect/1", true},
      {"/redirect/3", true},
      {"/redirect/4", false},
      {"/loop", false},
      {"/to?url=" + raw.Url("/", "ftp"), false},
      {"/to?url=file:///etc/hostname", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const HttpResult result = Fetch(server_.Url(c.path));
    if (c.arrives) {
      EXPECT_EQ(result.outcome, "done");
      EXPECT_EQ(result.body, "arrived");
    } else {
      EXPECT_TRUE(result.NetworkError());
      EXPECT_EQ(result.body, "");
    }
  }
  // The ftp target was this listener; no connection means the redirect was refused before it was
  // followed.
  EXPECT_EQ(raw.connections(), 0);
}

TEST_F(CurlHttpClientTest, ASlowServerNeverHoldsPoll) {
  std::optional<HttpResult> got;
  client_->GetText(server_.Url("/gated"), [&got](HttpResult result) { got = std::move(result); });
  // Each Poll returns while the server still sits on the request.
  PollFrames(*client_, 20);
  EXPECT_FALSE(got);
  EXPECT_EQ(client_->InFlight(), 1u);

  server_.gate().Open();
  ASSERT_TRUE(PollUntil(*client_, [&] { return got.has_value(); }));
  EXPECT_EQ(got->body, "late");
}

TEST_F(CurlHttpClientTest, OfflineRequestsFailWithoutTouchingTheNetwork) {
  bool online = false;
  // The hook reads the local variable by reference, so changing `online` below takes effect
  // without setting it again.
  client_->SetReachable([&online] { return online; });
  RawSocketServer raw([](int) {});
  const HttpResult refused = Fetch(raw.Url("/text"));
  EXPECT_TRUE(refused.NetworkError());
  EXPECT_NE(refused.error.find("offline"), std::string::npos) << refused.error;
  EXPECT_EQ(raw.connections(), 0);

  // Going offline ends what is under way; coming back lets requests through again.
  online = true;
  std::optional<HttpResult> got;
  client_->GetText(server_.Url("/gated"), [&got](HttpResult result) { got = std::move(result); });
  // A few polls get the request under way first, so that going offline has a running transfer to
  // end.
  PollFrames(*client_, 5);
  EXPECT_FALSE(got);
  online = false;
  // A single Poll must notice the change and deliver the failure, although the gate is still
  // closed.
  client_->Poll();
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->NetworkError());
  EXPECT_EQ(client_->InFlight(), 0u);
  online = true;
  EXPECT_EQ(Fetch(server_.Url("/text")).body, "hello");
}

// Covers a request in each stage: running on the server, refused but not yet delivered, already
// delivered, and an id that was never given out.
TEST_F(CurlHttpClientTest, CancelledRequestsNeverCallBack) {
  int called = 0;
  auto count = [&called](HttpResult) { ++called; };
  const RequestId running = client_->GetText(server_.Url("/gated"), count);
  const RequestId refused = client_->GetText("ftp://127.0.0.1/", count);
  PollFrames(*client_, 2);  // the refused one would have been delivered here
  EXPECT_EQ(called, 1);
  // No Poll runs between this call and its Cancel, so its failure is still waiting for delivery.
  const RequestId pending = client_->GetText("ftp://127.0.0.1/", count);
  EXPECT_EQ(client_->InFlight(), 2u);

  client_->Cancel(running);
  client_->Cancel(pending);
  client_->Cancel(refused);  // already finished: ignored
  client_->Cancel(12345);    // unknown: ignored
  EXPECT_EQ(client_->InFlight(), 0u);

  // The cancelled ones had every chance to call back while a later request went through.
  server_.gate().Open();
  EXPECT_EQ(Fetch(server_.Url("/text")).body, "hello");
  PollFrames(*client_, 5);
  // The one call is that of `refused`, made before anything was cancelled.
  EXPECT_EQ(called, 1);
}

TEST_F(CurlHttpClientTest, DestroyingTheClientDropsRequestsSilently) {
  int called = 0;
  client_->GetText(server_.Url("/gated"), [&called](HttpResult) { ++called; });
  client_->GetImage(server_.Url("/image/2x2"), [&called](HttpResult) { ++called; });
  client_->GetText("file:///etc/hostname", [&called](HttpResult) { ++called; });
  PollFrames(*client_, 1);
  EXPECT_EQ(called, 1);  // only the refused address, delivered by that Poll
  // Destroying the client is the last chance for the unfinished requests to call back; the count
  // must not move.
  client_.reset();
  EXPECT_EQ(called, 1);
}

TEST_F(CurlHttpClientTest, CallbacksMayCancelAndSendRequests) {
  std::vector<std::string> calls;
  // Declared before the first request because that callback reads it by reference. Its value is
  // set only after both requests are sent, which is early enough because callbacks run from Poll
  // and not from GetText.
  RequestId second = 0;
  client_->GetText("ftp://127.0.0.1/first", [&](HttpResult) {
    calls.push_back("first");
    // Both requests are refused and ready in this Poll, so the client must look at each one again
    // just before delivering it instead of working through a fixed list.
    client_->Cancel(second);  // finished in the same Poll, not yet delivered
    client_->GetText("ftp://127.0.0.1/third", [&](HttpResult) { calls.push_back("third"); });
  });
  second =
      client_->GetText("ftp://127.0.0.1/second", [&](HttpResult) { calls.push_back("second"); });

  client_->Poll();
  EXPECT_EQ(calls, std::vector<std::string>{"first"});  // "third" waits for the next Poll
  client_->Poll();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
}

TEST_F(CurlHttpClientTest, TraceHookSeesEveryFinishedRequestOnce) {
  std::vector<std::pair<std::string, std::string>> trace;
  // The hook receives views; storing them as strings makes copies that last beyond the call.
  client_->SetTraceHook([&trace](std::string_view address, std::string_view outcome) {
    trace.emplace_back(address, outcome);
  });
  // A request may be sent without a callback. This one is cancelled before it finishes, so it must
  // leave no entry in the trace.
  const RequestId cancelled = client_->GetText(server_.Url("/gated"), nullptr);
  client_->Cancel(cancelled);
  Fetch(server_.Url("/text"));
  Fetch(server_.Url("/status/404"));
  Fetch("ftp://127.0.0.1/");
  Fetch(server_.Url("/not-image"), HttpRequestKind::kImage);

  // Entries come in the order the requests finished. /not-image is answered with status 200 but
  // traced as a network error, because its body does not decode.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {server_.Url("/text"), "done"},
      {server_.Url("/status/404"), "404"},
      {"ftp://127.0.0.1/", "network error"},
      {server_.Url("/not-image"), "network error"},
  };
  EXPECT_EQ(trace, expected);
}

}  // namespace
}  // namespace tb
