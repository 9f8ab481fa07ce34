#pragma once

#include <cstdint>
#include <string>

// Well-formedness checks of the identity values. They keep no state and may run on any
// thread.

// Exactly 12 hexadecimal digits, no separators, and an even second digit so that the
// first octet names a single (not a group) address.
bool IsValidMac(const std::u16string& text);

// 15 decimal digits whose last is the check digit of the first 14, or any 14 digits.
bool IsValidImei(const std::u16string& text);

// Luhn check digit of a number: 0 to 9.
int ImeiCheckDigit(uint64_t number);
