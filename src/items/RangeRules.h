#pragma once

#include <cstdint>
#include <string>

// Increments and comparisons of the Auto ranges' texts. A range text is compared by its
// head (first six characters) and tail (last six), each read as a number in the range's
// base: 16 for the MAC items, 10 for the serial number and the IMEI.

// Adds one to a text of hexadecimal digits, in place. The changed digits are written in
// upper case, the others keep theirs; a carry out of the first digit is dropped. Refuses
// (false, text untouched) an empty text or one with any non-hexadecimal character.
bool IncrementHexText(std::u16string& text);

// Adds one to the decimal digits of a text, in place, passing over any other character;
// a carry out of the leftmost digit is dropped.
void IncrementDecimalText(std::u16string& text);

// True when neither the head nor the tail of a is below that of b.
bool RangeNotBelow(const std::u16string& a, const std::u16string& b, int base);

// Number of values from current to end, both included, counted on the tails only.
int32_t RangeCount(const std::u16string& current, const std::u16string& end, int base);
