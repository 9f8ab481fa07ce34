#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Well-formedness checks of the identity values. They keep no state and may run on any
// thread.

// Exactly 12 hexadecimal digits, no separators, and an even second digit so that the
// first octet names a single (not a group) address.
bool IsValidMac(const std::u16string& text);

// 15 decimal digits whose last is the check digit of the first 14, or any 14 digits.
bool IsValidImei(const std::u16string& text);

// The 14 digits an IMEI is known by: the text itself when it has 14 digits, the first 14
// when it has 15 and the last is their check digit; nothing for any other text.
std::optional<std::u16string> ImeiBody(std::u16string_view text);

// The 15-digit IMEI of a body of 14 decimal digits: the body and its check digit.
std::u16string ImeiWithCheckDigit(std::u16string_view body);

// Luhn check digit of a number: 0 to 9.
int ImeiCheckDigit(uint64_t number);

// True when no character of the text is white space (of any script: a CSV's CR or a
// full-width space typed through an input method as much as a blank) or a control
// character. No identity value holds one.
bool HasNoBlankOrControl(std::u16string_view text);
