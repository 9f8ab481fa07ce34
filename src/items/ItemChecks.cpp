#include "items/ItemChecks.h"

#include <algorithm>

#include "text/Digits.h"

namespace {

constexpr size_t kMacLength = 12;
constexpr size_t kImeiBodyLength = 14;
constexpr size_t kImeiFullLength = 15;

bool IsDecimalDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool AllDecimal(const std::u16string& text) { return std::all_of(text.begin(), text.end(), IsDecimalDigit); }

bool AllHex(const std::u16string& text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return text::DigitValue(c, 16) >= 0; });
}

uint64_t DecimalValue(const std::u16string& digits, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value * 10 + static_cast<uint64_t>(digits[i] - u'0');
  return value;
}

}  // namespace

bool IsValidMac(const std::u16string& text) {
  // The length is settled first: the second character is only read once it exists.
  if (text.size() != kMacLength || !AllHex(text)) return false;
  return text::DigitValue(text[1], 16) % 2 == 0;
}

bool IsValidImei(const std::u16string& text) {
  if (!AllDecimal(text)) return false;
  if (text.size() == kImeiBodyLength) return true;
  if (text.size() != kImeiFullLength) return false;
  return text.back() - u'0' == ImeiCheckDigit(DecimalValue(text, kImeiBodyLength));
}

int ImeiCheckDigit(uint64_t number) {
  int sum = 0;
  for (int position = 0; number != 0; ++position, number /= 10) {
    int digit = static_cast<int>(number % 10);
    if (position % 2 == 0) {
      digit *= 2;
      if (digit >= 10) digit = digit / 10 + digit % 10;
    }
    sum += digit;
  }
  return (10 - sum % 10) % 10;
}
