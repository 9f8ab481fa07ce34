#include "report/DeliveryPolicy.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>

namespace report {
namespace {

struct StatusRange {
  long First, Last;
  Outcome Kind;
};

// Looked up in order; a status in none of them is refused.
constexpr StatusRange kStatusRanges[] = {
    {200, 299, Outcome::Delivered},
    {408, 408, Outcome::Retry},
    {429, 429, Outcome::Retry},
    {500, 599, Outcome::Retry},
};

// Doubling kFirstRetry this often already passes kMaxRetry; beyond it the shift would overflow.
constexpr int64_t kDoublingsToCap = 16;

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

Outcome OutcomeOfStatus(long status) {
  for (const StatusRange& range : kStatusRanges) {
    if (status >= range.First && status <= range.Last) return range.Kind;
  }
  return Outcome::Refused;
}

std::chrono::milliseconds RetryDelay(int64_t attempts, std::optional<std::chrono::seconds> retryAfter) {
  if (retryAfter) return std::clamp<std::chrono::milliseconds>(*retryAfter, std::chrono::milliseconds(0), kMaxRetry);
  const int64_t doublings = std::clamp<int64_t>(attempts - 1, 0, kDoublingsToCap);
  return std::min(kFirstRetry * (int64_t{1} << doublings), kMaxRetry);
}

std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value, int64_t nowMs) {
  const std::string_view text = Trimmed(value);
  if (text.empty()) return std::nullopt;
  int64_t seconds = 0;
  const char* end = text.data() + text.size();
  if (const auto [stop, error] = std::from_chars(text.data(), end, seconds); error == std::errc() && stop == end) {
    return seconds < 0 ? std::nullopt : std::optional(std::chrono::seconds(seconds));
  }
  // An HTTP date, in any of the three forms HTTP allows; curl reads them without a locale.
  const time_t at = curl_getdate(std::string(text).c_str(), nullptr);
  if (at < 0) return std::nullopt;
  const int64_t waitMs = static_cast<int64_t>(at) * 1000 - nowMs;
  return std::chrono::seconds(std::max<int64_t>(0, (waitMs + 999) / 1000));
}

}  // namespace report
