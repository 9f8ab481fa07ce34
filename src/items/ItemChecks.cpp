/*
 * Checks the shape of the identity values and computes the IMEI check digit. ImeiBody carries the
 * IMEI rule: IsValidImei only asks whether it yields a body. ImeiBody and ImeiWithCheckDigit both
 * read the 14 digits as one number through DecimalValue and pass it to ImeiCheckDigit.
 */
#include "items/ItemChecks.h"

#include <algorithm>

#include "text/Digits.h"

namespace {

constexpr size_t kMacLength = 12;
constexpr size_t kImeiBodyLength = 14;
constexpr size_t kImeiFullLength = 15;

bool IsDecimalDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool AllDecimal(std::u16string_view text) { return std::all_of(text.begin(), text.end(), IsDecimalDigit); }

bool AllHex(const std::u16string& text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return text::DigitValue(c, 16) >= 0; });
}

// Callers pass decimal digits only; 14 of them stay far below the 64-bit limit.
uint64_t DecimalValue(std::u16string_view digits) {
  uint64_t value = 0;
  for (char16_t digit : digits) value = value * 10 + static_cast<uint64_t>(digit - u'0');
  return value;
}

// C0 and C1 controls, DEL, and the characters Unicode counts as white space, line or
// paragraph separator (U+0085 is among the C1 controls).
bool IsBlankOrControl(char16_t c) {
  // The first test covers NUL up to the space; the second covers DEL, the C1 controls and the
  // no-break space U+00A0.
  if (c <= 0x20 || (c >= 0x7F && c <= 0xA0)) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  constexpr char16_t kOtherSpaces[] = {0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
  return std::find(std::begin(kOtherSpaces), std::end(kOtherSpaces), c) != std::end(kOtherSpaces);
}

}  // namespace

bool IsValidMac(const std::u16string& text) {
  // The length is settled first: the second character is only read once it exists.
  if (text.size() != kMacLength || !AllHex(text)) return false;
  // The low bit of the second digit is the group bit of the first octet: "03..." is refused,
  // "02..." passes.
  return text::DigitValue(text[1], 16) % 2 == 0;
}

bool IsValidImei(const std::u16string& text) { return ImeiBody(text).has_value(); }

std::optional<std::u16string> ImeiBody(std::u16string_view text) {
  if (!AllDecimal(text)) return std::nullopt;
  if (text.size() == kImeiBodyLength) return std::u16string(text);
  if (text.size() != kImeiFullLength) return std::nullopt;
  const std::u16string_view body = text.substr(0, kImeiBodyLength);
  if (text.back() - u'0' != ImeiCheckDigit(DecimalValue(body))) return std::nullopt;
  return std::u16string(body);
}

std::u16string ImeiWithCheckDigit(std::u16string_view body) {
  std::u16string full(body);
  full += static_cast<char16_t>(u'0' + ImeiCheckDigit(DecimalValue(body)));
  return full;
}

int ImeiCheckDigit(uint64_t number) {
  int sum = 0;
  // Position 0 is the body's last digit, which is doubled because the check digit will stand to
  // its right. The loop ends when the number runs out, so leading zeros are never visited; they
  // would add 0 either way. For 7992739871 the sum is 67, giving 3.
  for (int position = 0; number != 0; ++position, number /= 10) {
    int digit = static_cast<int>(number % 10);
    if (position % 2 == 0) {
      digit *= 2;
      if (digit >= 10) digit = digit / 10 + digit % 10;
    }
    sum += digit;
  }
  // The outer modulo turns a sum that is already a multiple of ten into 0 rather than 10.
  return (10 - sum % 10) % 10;
}

bool HasNoBlankOrControl(std::u16string_view text) { return std::none_of(text.begin(), text.end(), IsBlankOrControl); }
