/*
 * Pins the retry policy shared by the report transports. It checks which HTTP statuses count as
 * delivered, retried or refused, how long to wait before the next try, and how a Retry-After
 * header value becomes a wait.
 */
#include <gtest/gtest.h>

#include "record/UtcTime.h"
#include "report/DeliveryPolicy.h"

using namespace std::chrono_literals;
using report::Outcome;

TEST(DeliveryPolicy, AnAnswerRetriesOnlyWhenTheReceiverMayTakeTheReportLater) {
  struct Case {
    long Status;
    Outcome Kind;
  };
  // Only 2xx delivers; 408, 429 and every 5xx retry; informational codes, redirects, other 4xx and
  // values outside 100..599 such as 0 and 600 are refused.
  const Case cases[] = {
      {200, Outcome::Delivered}, {201, Outcome::Delivered}, {202, Outcome::Delivered}, {204, Outcome::Delivered},
      {408, Outcome::Retry},     {429, Outcome::Retry},     {500, Outcome::Retry},     {502, Outcome::Retry},
      {503, Outcome::Retry},     {599, Outcome::Retry},     {100, Outcome::Refused},   {301, Outcome::Refused},
      {307, Outcome::Refused},   {400, Outcome::Refused},   {401, Outcome::Refused},   {403, Outcome::Refused},
      {404, Outcome::Refused},   {409, Outcome::Refused},   {413, Outcome::Refused},   {422, Outcome::Refused},
      {600, Outcome::Refused},   {0, Outcome::Refused},
  };
  for (const Case& c : cases) EXPECT_EQ(report::OutcomeOfStatus(c.Status), c.Kind) << c.Status;
}

TEST(DeliveryPolicy, TheWaitDoublesFromOneSecondToFiveMinutesAndRetryAfterStaysUnderTheCap) {
  struct Case {
    int64_t Attempts;
    std::optional<std::chrono::seconds> RetryAfter;
    std::chrono::milliseconds Wait;
  };
  // The wait is 1 s times 2^(attempts-1): 9 attempts give 256 s, 10 would give 512 s and are
  // capped at 300 s. Zero or negative counts act as one.
  const Case cases[] = {
      {0, {}, 1s},      {1, {}, 1s},           {2, {}, 2s},   {3, {}, 4s}, {9, {}, 256s}, {10, {}, 300s},
      {64, {}, 300s},   {1'000'000, {}, 300s}, {1, 30s, 30s}, {9, 0s, 0s},  // the receiver's word counts, however soon
      {1, 3600s, 300s},                                                     // and however late, up to the cap
      {-5, {}, 1s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(report::RetryDelay(c.Attempts, c.RetryAfter), c.Wait)
        << c.Attempts << " attempts, Retry-After " << (c.RetryAfter ? c.RetryAfter->count() : -1);
  }
}

TEST(DeliveryPolicy, RetryAfterIsSecondsOrAnHttpDate) {
  // now lies a quarter second past a whole second, which makes each HTTP date below land a
  // fraction of a second short.
  const int64_t now = *utctime::ParseIso("2026-12-13T19:00:00.250Z");
  struct Case {
    const char* Value;
    std::optional<std::chrono::seconds> Wait;
  };
  // 19:01:30 is 89.75 s after now and rounds up to 90 s. A past date gives a zero wait. Empty,
  // negative, suffixed or wordy values give none, so RetryDelay falls back to doubling.
  const Case cases[] = {
      {"120", 120s},
      {" 0 ", 0s},
      {"Sun, 13 Dec 2026 19:01:30 GMT", 90s},   // IMF date
      {"Sunday, 13-Dec-26 19:00:10 GMT", 10s},  // RFC 850
      {"Sun Dec 13 19:00:01 2026", 1s},         // asctime, rounded up to whole seconds
      {"Sat, 12 Dec 2026 19:00:00 GMT", 0s},    // already past
      {"", std::nullopt},
      {"-3", std::nullopt},
      {"soon", std::nullopt},
      {"12s", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(report::ParseRetryAfter(c.Value, now), c.Wait) << c.Value;
}
