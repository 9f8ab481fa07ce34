#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

// Digits and integers in text, the one reading of each for the whole system. No state;
// any thread.
namespace text {

// The value of `c` as a digit of `base` (2 to 16; the letters A-F in either case), or -1
// for any other character.
constexpr int DigitValue(char32_t c, int base) {
  int value = -1;
  if (c >= U'0' && c <= U'9') value = static_cast<int>(c - U'0');
  if (c >= U'A' && c <= U'F') value = static_cast<int>(c - U'A') + 10;
  if (c >= U'a' && c <= U'f') value = static_cast<int>(c - U'a') + 10;
  return value < base ? value : -1;
}

// An integer read from the front of a text as the C library's strtol reads it: leading
// white space (blank, tab, line feed, vertical tab, form feed, carriage return), an
// optional sign, then the longest run of digits of `base` (2 to 16); what follows is
// ignored. No digits read as 0. A number beyond 64 bits gives the nearest limit.
int64_t ReadLeadingInteger(std::u16string_view text, int base);

// The same, held to the range of `Integer`: a number beyond it gives the nearest limit.
template <typename Integer>
Integer ReadLeadingInteger(std::u16string_view text, int base = 10) {
  static_assert(std::numeric_limits<Integer>::is_signed && sizeof(Integer) <= sizeof(int64_t));
  const int64_t value = ReadLeadingInteger(text, base);
  return static_cast<Integer>(
      std::clamp<int64_t>(value, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
}

// A word that is wholly one number of `Integer` in `base`: digits only, with a leading "-"
// for signed types; no blanks, no "+", nothing after the digits, and within the type's
// range. Nothing otherwise.
template <typename Integer>
std::optional<Integer> ParseWholeNumber(std::string_view word, int base = 10) {
  Integer value{};
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  if (word.empty() || error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

}  // namespace text
