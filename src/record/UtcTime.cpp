/*
 * Parses and formats the record's UTC timestamps as milliseconds since the Unix epoch. ParseIso
 * reads the date through ParseDate, then an optional time of day through ParseTimeOfDay, which
 * moves a shared position forward. It accepts the text only when that position reaches the text's
 * end after an optional "Z". FormatIso turns milliseconds back into the fixed-width form with
 * three fraction digits and "Z".
 */
#include "record/UtcTime.h"

#include <chrono>
#include <cstdio>

namespace utctime {
namespace {

// Reads `count` decimal digits at `pos`; nothing when any is not a digit.
std::optional<int> Digits(std::string_view text, size_t pos, size_t count) {
  // A text too short for the digits gives nothing instead of a read past its end.
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool At(std::string_view text, size_t pos, char c) { return pos < text.size() && text[pos] == c; }

std::optional<std::chrono::sys_days> ParseDate(std::string_view text) {
  const auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  if (!year || !month || !day || !At(text, 4, '-') || !At(text, 7, '-')) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // ok() rejects dates that the digit checks let through, such as 2023-02-30 or month 13.
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date);
}

// The time of day after the "T" at `pos`, in milliseconds; `pos` moves past it.
std::optional<int64_t> ParseTimeOfDay(std::string_view text, size_t& pos) {
  const auto hour = Digits(text, pos, 2), minute = Digits(text, pos + 3, 2);
  if (!hour || !minute || !At(text, pos + 2, ':') || *hour > 23 || *minute > 59) return std::nullopt;
  // For 12:34 this is (12 * 60 + 34) * 60000 = 45,240,000.
  int64_t ms = (*hour * 60LL + *minute) * 60'000;
  pos += 5;
  // Seconds are optional, and a second of 60 is refused.
  if (At(text, pos, ':')) {
    const auto second = Digits(text, pos + 1, 2);
    if (!second || *second > 59) return std::nullopt;
    ms += *second * 1000LL;
    pos += 3;
    if (At(text, pos, '.')) {
      int scale = 100, fraction = 0;
      size_t digits = 0;
      // At most three fraction digits are read. A fourth is left unread, so ParseIso then rejects
      // the text because it does not end there.
      for (++pos; pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 3; ++pos, ++digits) {
        // Each digit is weighted by its place: ".5" gives 500 ms, ".05" gives 50 and ".123" gives
        // 123.
        fraction += (text[pos] - '0') * scale;
        scale /= 10;
      }
      if (digits == 0) return std::nullopt;
      ms += fraction;
    }
  }
  return ms;
}

}  // namespace

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string FormatIso(int64_t ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> time{milliseconds(ms)};
  // floor, not truncation, so a time before 1970 still falls on its own day, with a time of day
  // counted upward from 0.
  const auto days = floor<std::chrono::days>(time);
  const year_month_day date{days};
  const hh_mm_ss<milliseconds> clock{time - days};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return text;
}

// Exactly ten characters, so a date with any time part, even "T00:00", is not date-only.
bool IsDateOnly(std::string_view text) { return text.size() == 10 && ParseDate(text).has_value(); }

std::optional<int64_t> ParseIso(std::string_view text) {
  const auto date = ParseDate(text);
  if (!date) return std::nullopt;
  int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(date->time_since_epoch()).count();
  size_t pos = 10;
  // Without a time part the result is midnight at the start of the date.
  if (At(text, pos, 'T') || At(text, pos, ' ')) {
    ++pos;
    const auto timeOfDay = ParseTimeOfDay(text, pos);
    if (!timeOfDay) return std::nullopt;
    ms += *timeOfDay;
  }
  if (At(text, pos, 'Z')) ++pos;
  // Anything left over, such as an offset like "+02:00", makes the whole text unreadable.
  if (pos != text.size()) return std::nullopt;
  return ms;
}

}  // namespace utctime
