#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "items/ItemTable.h"

// The one counting rule of the Auto ranges, the one every advance follows: a range's values
// are those that adding one, again and again, gives from Start, as long as no carry is
// lost. A MAC counts as one 48-bit number; the serial number by its decimal digits taken
// together, passing over any other character; an IMEI by its 14-digit body, a 15-digit
// one getting each body's check digit. Counting, stepping and placing a value all go by
// this rule, so that a range's count is always the number of values it gives. No state;
// any thread.

// Which characters of a range's texts count: all but the first `Head` and the last `Tail`,
// which stay as they stand (a station's serial number keeps its prefix and suffix so).
struct RangeShape {
  constexpr RangeShape(ItemForm form, size_t head = 0, size_t tail = 0) : Form(form), Head(head), Tail(tail) {}
  ItemForm Form;
  size_t Head;
  size_t Tail;
};

// Adds one to a text of hexadecimal digits, in place. The changed digits are written in
// upper case, the others keep theirs; a carry out of the first digit is dropped. Refuses
// (false, text untouched) an empty text or one with any non-hexadecimal character.
bool IncrementHexText(std::u16string& text);

// Adds one to the decimal digits of a text, in place, passing over any other character;
// a carry out of the leftmost digit is dropped.
void IncrementDecimalText(std::u16string& text);

// The value `offset` steps after `start` in a range of `shape`, as that many increments
// would reach it without losing a carry (at most 18 decimal digits count). Nothing when the
// offset is negative, the value would need more digits than `start` has, or `start` is no
// text of the form's kind (an IMEI neither 14 digits nor 15 with its check digit).
std::optional<std::u16string> RangeValueAt(const RangeShape& shape, std::u16string_view start, int64_t offset);

// The offset of `value` from `start` in a range of `shape`: the inverse of RangeValueAt.
// Nothing when no offset reaches it (another length, other characters where nothing
// counts, or below start). MAC letters may be in either case; IMEIs are placed by their
// bodies, so either may be given with 14 digits or with 15.
std::optional<int64_t> RangeOffset(const RangeShape& shape, std::u16string_view start, std::u16string_view value);

// Number of values from `from` to `to`, both included, when stepping from `from` reaches
// `to` and every value on the way has the form's shape (a MAC range keeps its first octet,
// whose lowest bit would make a group address). Nothing otherwise: `to` below `from`, or
// never reached because a carry would be lost, a length or a fixed character differs.
std::optional<int64_t> RangeCount(const RangeShape& shape, std::u16string_view from, std::u16string_view to);

// Whether `text` is a value a range can count from: RangeValueAt finds it at offset 0.
[[nodiscard]] bool CanCountFrom(const RangeShape& shape, std::u16string_view text);

// Why no range runs from one text to another: `to` comes before `from` (counting up from
// `to` reaches `from`), or counting up from `from` never reaches `to` at all.
enum class RangeFault { None, Reversed, Unreachable };

// A range as its ends set it: its count (RangeCount) when it has one, else the fault that
// refuses it. A station's item page and the line's pool refuse a range by this.
struct RangeCheck {
  int64_t Count = 0;  // 0 unless Fault is None
  RangeFault Fault = RangeFault::None;
};
[[nodiscard]] RangeCheck CheckRange(const RangeShape& shape, std::u16string_view from, std::u16string_view to);

// Whether an Auto range with `left` values left runs low: fewer than the item's warning
// threshold `warnBelow` (its WarnBelow), 0 never warning. Every job and the main window warn by it.
[[nodiscard]] bool RunsLow(int64_t left, int64_t warnBelow);
