/*
 * Exercises the HTTP report transport against a loopback server that answers each request from a
 * queue of status, body, Retry-After and delay, and records what it received. The tests check the
 * request's shape, with POST, JSON, the job id as Idempotency-Key and a bearer token only when one
 * is set. They check how each answer maps to an outcome and its text, and that timeouts, closed
 * ports and echoed bodies give retryable or delivered outcomes with the token masked.
 */
#include <gtest/gtest.h>

#include "report/HttpTransport.h"
#include "support/LoopbackHttpServer.h"

using namespace std::chrono_literals;
using Answer = CLoopbackHttpServer::Answer;
using report::CHttpTransport;
using report::Outcome;

namespace {

constexpr const char* kToken = "tok-9f8e7d6c5b4a";
constexpr const char* kDocument = R"({"schema_version":1,"id":31,"station":"ST-1"})";

// The delay holds the answer back that long, which can outlast the transport's timeout.
Answer Say(int status, std::string body = {}, std::string retryAfter = {}, std::chrono::milliseconds delay = {}) {
  return {status, std::move(body), std::move(retryAfter), delay};
}

// Fields go in aggregate order: URL, token, three fields left at their defaults, then the timeout
// that bounds each delivery.
CHttpTransport::Options To(const std::string& url, std::chrono::milliseconds timeout = 5000ms) {
  return {url, kToken, {}, {}, {}, timeout};
}

}  // namespace

TEST(HttpTransport, PostsTheDocumentWithItsIdAsIdempotencyKeyAndTheBearerToken) {
  CLoopbackHttpServer server;
  server.Script({Say(201, "stored as 99")});
  CHttpTransport transport(To(server.Url()));
  const auto outcome = transport.Deliver(31, kDocument);
  EXPECT_EQ(outcome.Kind, Outcome::Delivered) << outcome.Answer;
  EXPECT_EQ(outcome.Answer, "HTTP 201: stored as 99");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Target, "/units");
  EXPECT_EQ(requests[0].Body, kDocument);
  EXPECT_EQ(requests[0].Headers.at("content-type"), "application/json");
  // The job id becomes the idempotency key, which lets a receiver recognise a report sent again.
  EXPECT_EQ(requests[0].Headers.at("idempotency-key"), "31");
  EXPECT_EQ(requests[0].Headers.at("authorization"), std::string("Bearer ") + kToken);

  // An empty token must leave the Authorization header out entirely.
  CHttpTransport anonymous({server.Url(), {}, {}, {}, {}, 5000ms});
  EXPECT_EQ(anonymous.Deliver(32, kDocument).Kind, Outcome::Delivered);
  EXPECT_EQ(server.Requests().at(1).Headers.count("authorization"), 0u);
}

TEST(HttpTransport, EachAnswerGivesItsOutcomeAndAReceiverDropsARepeatById) {
  struct Case {
    Answer Given;
    Outcome Kind;
    std::optional<std::chrono::seconds> RetryAfter;
    const char* Text;
  };
  // An empty body drops the ": " from the text. Retry-After is kept only on a retry, so the 301's
  // "5" is not reported.
  const Case cases[] = {
      {Say(200, "ok"), Outcome::Delivered, {}, "HTTP 200: ok"},
      {Say(500, "database down"), Outcome::Retry, {}, "HTTP 500: database down"},
      {Say(503, "", "17"), Outcome::Retry, 17s, "HTTP 503"},
      {Say(429, "slow down", "120"), Outcome::Retry, 120s, "HTTP 429: slow down"},
      {Say(408, ""), Outcome::Retry, {}, "HTTP 408"},
      {Say(400, "station unknown"), Outcome::Refused, {}, "HTTP 400: station unknown"},
      {Say(301, "", "5"), Outcome::Refused, {}, "HTTP 301"},  // a redirect is not followed; Retry-After unread
      {Say(200, "again"), Outcome::Delivered, {}, "HTTP 200: again"},
  };
  CLoopbackHttpServer server;
  // All answers are queued before the transport is made, and each Deliver takes the next one in
  // order.
  for (const Case& c : cases) server.Script({c.Given});
  CHttpTransport transport(To(server.Url()));
  for (const Case& c : cases) {
    const auto outcome = transport.Deliver(5, kDocument);
    EXPECT_EQ(outcome.Kind, c.Kind) << c.Given.Status;
    EXPECT_EQ(outcome.Answer, c.Text);
    EXPECT_EQ(outcome.RetryAfter, c.RetryAfter) << c.Given.Status;
  }
  // Every delivery used id 5. Of the two 200 answers, the receiver keeps the document once and
  // counts the second as a repeat.
  EXPECT_EQ(server.Taken(), std::vector<std::string>{kDocument});
  EXPECT_EQ(server.Repeats(), 1);
}

TEST(HttpTransport, AnAbsentOrSlowReceiverRetriesAndNoTextHoldsTheToken) {
  CLoopbackHttpServer server;
  // The first answer waits 30 s against a 300 ms timeout; the second echoes the token back in its
  // body.
  server.Script({Say(200, "too late", "", 30s), Say(200, std::string("echo: Bearer ") + kToken)});
  CHttpTransport transport(To(server.Url(), 300ms));
  const auto slow = transport.Deliver(1, kDocument);
  EXPECT_EQ(slow.Kind, Outcome::Retry);
  EXPECT_NE(slow.Answer.find("timed out"), std::string::npos) << slow.Answer;

  const auto echoed = transport.Deliver(2, kDocument);
  EXPECT_EQ(echoed.Kind, Outcome::Delivered);
  // The token is masked as *** wherever the receiver's text repeats it.
  EXPECT_EQ(echoed.Answer, "HTTP 200: echo: Bearer ***");

  server.Close();
  const auto refused = transport.Deliver(3, kDocument);
  EXPECT_EQ(refused.Kind, Outcome::Retry);
  // With nobody listening, the text names the URL that could not be reached.
  EXPECT_NE(refused.Answer.find(server.Url()), std::string::npos) << refused.Answer;
  for (const auto& outcome : {slow, echoed, refused}) EXPECT_EQ(outcome.Answer.find(kToken), std::string::npos);

  server.Open();
  // After the server reopens, the same transport delivers id 3 without being rebuilt.
  EXPECT_EQ(transport.Deliver(3, kDocument).Kind, Outcome::Delivered);
}
