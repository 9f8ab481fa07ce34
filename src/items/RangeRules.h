#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "items/ItemTable.h"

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

// True when Start <= Current <= End, each pair compared as RangeNotBelow compares.
bool RangeInOrder(const std::u16string& start, const std::u16string& current, const std::u16string& end, int base);

// The value `offset` steps after `start` in a range of `form`, as that many increments
// would reach it without losing a carry: a MAC counts as one 48-bit number, the serial
// number and the IMEI by their decimal digits taken together (other characters stay where
// they are; at most 18 digits). Nothing when the offset is negative or the value would
// need more digits than `start` has, or `start` is no text of the form's kind.
std::optional<std::u16string> RangeValueAt(ItemForm form, std::u16string_view start, int64_t offset);

// The offset of `value` from `start` in a range of `form`: the inverse of RangeValueAt.
// Nothing when no offset reaches it (another length, other characters between the digits,
// or below start). MAC letters may be in either case.
std::optional<int64_t> RangeOffset(ItemForm form, std::u16string_view start, std::u16string_view value);
