#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// UTC times as the production record writes them: ISO 8601 with milliseconds and "Z",
// "2024-05-01T12:34:56.789Z", which sorts in time order as plain text.
namespace utctime {

// Milliseconds since 1970-01-01T00:00:00Z, now.
int64_t NowMs();

std::string FormatIso(int64_t ms);

// "YYYY-MM-DD", "YYYY-MM-DDThh:mm", "YYYY-MM-DDThh:mm:ss" or with ".fff" milliseconds (one to
// three digits), a space allowed for "T", an optional trailing "Z"; always read as UTC.
// Nothing for any other text or an impossible date or time.
std::optional<int64_t> ParseIso(std::string_view text);

// Whether the text is a date alone ("YYYY-MM-DD"), which a range end takes as the whole day.
bool IsDateOnly(std::string_view text);

constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;

}  // namespace utctime
