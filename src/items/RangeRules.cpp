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

bool RangeInOrder(const std::u16string& start, const std::u16string& current, const std::u16string& end, int base) {
  return RangeNotBelow(end, current, base) && RangeNotBelow(current, start, base) && RangeNotBelow(end, start, base);
}

namespace {

constexpr int kMacDigits = 12;
constexpr size_t kMaxDecimalDigits = 18;

// A range text read as one number: its digits of the form's base, all of them for a MAC
// (which has no other character), the decimal ones for the other forms.
struct RangeNumber {
  uint64_t Value = 0;
  size_t Digits = 0;
};

std::optional<RangeNumber> ReadRangeNumber(ItemForm form, std::u16string_view text) {
  const int base = form == ItemForm::Mac ? 16 : 10;
  if (form == ItemForm::Mac && text.size() != kMacDigits) return std::nullopt;
  RangeNumber number;
  for (char16_t c : text) {
    const int digit = text::DigitValue(c, base);
    if (digit < 0) {
      if (form == ItemForm::Mac) return std::nullopt;
      continue;
    }
    number.Value = number.Value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (++number.Digits > kMaxDecimalDigits && form != ItemForm::Mac) return std::nullopt;
  }
  if (number.Digits == 0) return std::nullopt;
  return number;
}

uint64_t Capacity(ItemForm form, size_t digits) {
  uint64_t capacity = 1;
  for (size_t i = 0; i < digits; ++i) capacity *= form == ItemForm::Mac ? 16 : 10;
  return capacity;
}

}  // namespace

std::optional<std::u16string> RangeValueAt(ItemForm form, std::u16string_view start, int64_t offset) {
  const auto number = ReadRangeNumber(form, start);
  if (!number || offset < 0) return std::nullopt;
  uint64_t value = number->Value + static_cast<uint64_t>(offset);
  if (value < number->Value || value >= Capacity(form, number->Digits)) return std::nullopt;
  const int base = form == ItemForm::Mac ? 16 : 10;
  std::u16string text(start);
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    if (text::DigitValue(*it, base) < 0) continue;
    *it = kUpperHexDigits[value % static_cast<uint64_t>(base)];
    value /= static_cast<uint64_t>(base);
  }
  return text;
}

std::optional<int64_t> RangeOffset(ItemForm form, std::u16string_view start, std::u16string_view value) {
  const auto from = ReadRangeNumber(form, start);
  const auto to = ReadRangeNumber(form, value);
  if (!from || !to || start.size() != value.size() || to->Value < from->Value) return std::nullopt;
  const auto offset = static_cast<int64_t>(to->Value - from->Value);
  // Same length and digit count is not enough for the decimal forms: the other characters
  // must stand where they stand in start.
  const auto reached = RangeValueAt(form, start, offset);
  if (!reached) return std::nullopt;
  for (size_t i = 0; i < value.size(); ++i) {
    const char16_t a = (*reached)[i], b = value[i];
    if (a != b && !(form == ItemForm::Mac && text::DigitValue(a, 16) == text::DigitValue(b, 16))) return std::nullopt;
  }
  return offset;
}
