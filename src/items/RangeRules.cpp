#include "items/RangeRules.h"

#include <algorithm>
#include <string_view>

#include "items/ItemChecks.h"

namespace {

constexpr size_t kPartLength = 6;
constexpr char16_t kUpperHexDigits[] = u"0123456789ABCDEF";

std::u16string_view Head(std::u16string_view text) { return text.substr(0, kPartLength); }

std::u16string_view Tail(std::u16string_view text) {
  return text.substr(text.size() - std::min(text.size(), kPartLength));
}

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int DigitValue(char16_t c, int base) {
  const int value = HexDigitValue(c);
  return value < base ? value : -1;
}

// Reads like strtol on a part of at most six characters: leading blanks, an optional
// sign, then the longest run of digits of the base; no digits read as 0.
int64_t ReadNumber(std::u16string_view part, int base) {
  size_t i = 0;
  while (i < part.size() && IsBlank(part[i])) ++i;
  bool negative = false;
  if (i < part.size() && (part[i] == u'+' || part[i] == u'-')) negative = part[i++] == u'-';
  int64_t value = 0;
  for (; i < part.size(); ++i) {
    const int digit = DigitValue(part[i], base);
    if (digit < 0) break;
    value = value * base + digit;
  }
  return negative ? -value : value;
}

}  // namespace

bool IncrementHexText(std::u16string& text) {
  const bool allHex = std::all_of(text.begin(), text.end(), [](char16_t c) { return HexDigitValue(c) >= 0; });
  if (text.empty() || !allHex) return false;
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    const int value = HexDigitValue(*it) + 1;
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
