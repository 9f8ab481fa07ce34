#include "items/RangeRules.h"

#include <algorithm>
#include <string_view>

#include "text/Digits.h"

namespace {

constexpr size_t kPartLength = 6;
constexpr char16_t kUpperHexDigits[] = u"0123456789ABCDEF";

std::u16string_view Head(std::u16string_view text) { return text.substr(0, kPartLength); }

std::u16string_view Tail(std::u16string_view text) {
  return text.substr(text.size() - std::min(text.size(), kPartLength));
}

// A part read as strtol reads it: leading blanks, an optional sign, then the longest run
// of digits of the base; no digits read as 0.
int64_t ReadNumber(std::u16string_view part, int base) { return text::ReadLeadingInteger(part, base); }

}  // namespace

bool IncrementHexText(std::u16string& text) {
  const bool allHex = std::all_of(text.begin(), text.end(), [](char16_t c) { return text::DigitValue(c, 16) >= 0; });
  if (text.empty() || !allHex) return false;
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    const int value = text::DigitValue(*it, 16) + 1;
    *it = kUpperHexDigits[value % 16];
    if (value < 16) break;
  }
  return true;
}

void IncrementDecimalText(std::u16string& text) {
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    if (*it < u'0' || *it > u'9') continue;
    if (*it != u'9') {
      ++*it;
      return;
    }
    *it = u'0';
  }
}

bool RangeNotBelow(const std::u16string& a, const std::u16string& b, int base) {
  if (ReadNumber(Head(a), base) < ReadNumber(Head(b), base)) return false;
  return ReadNumber(Tail(a), base) >= ReadNumber(Tail(b), base);
}

int32_t RangeCount(const std::u16string& current, const std::u16string& end, int base) {
  return static_cast<int32_t>(ReadNumber(Tail(end), base) - ReadNumber(Tail(current), base) + 1);
}
