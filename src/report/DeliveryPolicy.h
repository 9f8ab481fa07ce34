#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// When a report that did not get through is tried again, and when it is not tried again at
// all: the one place that decides it for every transport. No state; any thread.
namespace report {

// What became of one try to hand a report to the receiver.
enum class Outcome {
  Delivered,  // the receiver took it: never sent again
  Retry,      // it may take it later (down, busy, overloaded, too slow): sent again
  Refused,    // it answered that it will not take this report: an engineer must look
};

struct DeliveryOutcome {
  Outcome Kind = Outcome::Retry;
  // English: the receiver's answer when delivered or refused, else what went wrong. Never
  // holds a secret.
  std::string Answer;
  // The receiver asked to wait this long before the next try (an HTTP Retry-After).
  std::optional<std::chrono::seconds> RetryAfter;
};

// How an HTTP answer's status counts: 2xx delivered; 408 (timeout), 429 (too many) and 5xx
// retry; anything else (400, 401, 403, 404, 409, 413, 422, a redirect, ...) refused.
[[nodiscard]] Outcome OutcomeOfStatus(long status);

// The wait before the next try after `attempts` tries in a row that did not deliver (1 for
// the first): kFirstRetry, doubling each time up to kMaxRetry; a RetryAfter replaces it but
// is held to kMaxRetry as well.
constexpr std::chrono::milliseconds kFirstRetry{1000};
constexpr std::chrono::milliseconds kMaxRetry{5 * 60 * 1000};
[[nodiscard]] std::chrono::milliseconds RetryDelay(int64_t attempts, std::optional<std::chrono::seconds> retryAfter);

// A Retry-After header's value: a number of seconds, or an HTTP date, which counts from
// `nowMs` (milliseconds since 1970, UTC); a date already past waits 0. Nothing when the text
// is neither.
[[nodiscard]] std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value, int64_t nowMs);

}  // namespace report
