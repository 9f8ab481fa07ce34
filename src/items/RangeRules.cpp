/*
 * Implements the counting rule of the Auto ranges. ReadRangeNumber reads a text's counting digits,
 * those between Head and Tail, as one number, and WithNumber writes a number back into those same
 * places. RangeValueAt and RangeOffset go through both, after CountedText has cut an IMEI down to
 * its body; RangeCount, CheckRange and CanCountFrom are built on those two. The two increment
 * functions edit a text in place without reading it as a number.
 */
#include "items/RangeRules.h"

#include <algorithm>

#include "items/ItemChecks.h"
#include "text/Digits.h"

namespace {

// Indexed by digit value 0 to 15, so every digit written back is upper case.
constexpr char16_t kUpperHexDigits[] = u"0123456789ABCDEF";
constexpr size_t kMacDigits = 12;
// At most 18 decimal digits keep both the value and Capacity(10, 18) inside 64 bits; a MAC's 12
// hex digits are 48 bits.
constexpr size_t kMaxDecimalDigits = 18;
constexpr size_t kImeiFullLength = 15;
constexpr size_t kOctetDigits = 2;

int BaseOf(ItemForm form) { return form == ItemForm::Mac ? 16 : 10; }

// The text that counts up: an IMEI's body (its check digit follows from it), any other
// form's text as it stands.
std::optional<std::u16string> CountedText(const RangeShape& shape, std::u16string_view text) {
  if (shape.Form == ItemForm::Imei) return ImeiBody(text);
  return std::u16string(text);
}

// The counting part of a range text read as one number: its digits of the form's base,
// all of them for a MAC (which has no other character), the decimal ones for the others.
struct RangeNumber {
  uint64_t Value = 0;
  size_t Digits = 0;
};

std::optional<RangeNumber> ReadRangeNumber(const RangeShape& shape, std::u16string_view text) {
  if (shape.Form == ItemForm::Mac && text.size() != kMacDigits) return std::nullopt;
  if (text.size() < shape.Head + shape.Tail) return std::nullopt;
  const int base = BaseOf(shape.Form);
  RangeNumber number;
  for (char16_t c : text.substr(shape.Head, text.size() - shape.Head - shape.Tail)) {
    const int digit = text::DigitValue(c, base);
    if (digit < 0) {
      // A MAC holds nothing but digits, so any other character refuses it.
      if (shape.Form == ItemForm::Mac) return std::nullopt;
      // Other forms pass over non-digits: with Head 0 and Tail 0, "AB12-34" reads as 1234 with 4
      // digits.
      continue;
    }
    number.Value = number.Value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (++number.Digits > kMaxDecimalDigits && shape.Form != ItemForm::Mac) return std::nullopt;
  }
  // A text with no counting digit has nothing to count.
  if (number.Digits == 0) return std::nullopt;
  return number;
}

// How many values the digits can hold, base to the power of digits: 3 decimal digits give 1000.
uint64_t Capacity(int base, size_t digits) {
  uint64_t capacity = 1;
  for (size_t i = 0; i < digits; ++i) capacity *= static_cast<uint64_t>(base);
  return capacity;
}

// `counted` with its counting digits replaced by those of `value`, right to left.
std::u16string WithNumber(const RangeShape& shape, std::u16string counted, uint64_t value) {
  const int base = BaseOf(shape.Form);
  const auto first = counted.begin() + static_cast<std::ptrdiff_t>(shape.Head);
  const auto last = counted.end() - static_cast<std::ptrdiff_t>(shape.Tail);
  // Walks from the right and skips non-digits. Counted "A1-9" with value 20 becomes "A2-0". The
  // callers keep the value below Capacity, so every digit fits; places left over once the value is
  // used up get 0.
  for (auto it = last; it != first;) {
    --it;
    if (text::DigitValue(*it, base) < 0) continue;
    *it = kUpperHexDigits[value % static_cast<uint64_t>(base)];
    value /= static_cast<uint64_t>(base);
  }
  return counted;
}

bool SameCharacter(ItemForm form, char16_t a, char16_t b) {
  // Only a MAC compares by digit value, so "a" and "A" match there; the other forms need the same
  // character.
  return a == b || (form == ItemForm::Mac && text::DigitValue(a, 16) == text::DigitValue(b, 16));
}

bool SameText(ItemForm form, std::u16string_view a, std::u16string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [form](char16_t x, char16_t y) { return SameCharacter(form, x, y); });
}

}  // namespace

bool IncrementHexText(std::u16string& text) {
  const bool allHex = std::all_of(text.begin(), text.end(), [](char16_t c) { return text::DigitValue(c, 16) >= 0; });
  // Both refusals return before any character changes.
  if (text.empty() || !allHex) return false;
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    const int value = text::DigitValue(*it, 16) + 1;
    *it = kUpperHexDigits[value % 16];
    // A digit past F wraps to 0 and carries; the loop stops at the first digit that does not wrap,
    // so "0FF" becomes "100".
    if (value < 16) break;
  }
  return true;
}

void IncrementDecimalText(std::u16string& text) {
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    // Non-digits are passed over, so "1-9" becomes "2-0"; a carry past the leftmost digit is
    // dropped, so "99" becomes "00".
    if (*it < u'0' || *it > u'9') continue;
    if (*it != u'9') {
      ++*it;
      return;
    }
    *it = u'0';
  }
}

std::optional<std::u16string> RangeValueAt(const RangeShape& shape, std::u16string_view start, int64_t offset) {
  const auto counted = CountedText(shape, start);
  if (!counted || offset < 0) return std::nullopt;
  const auto number = ReadRangeNumber(shape, *counted);
  if (!number) return std::nullopt;
  const uint64_t value = number->Value + static_cast<uint64_t>(offset);
  // The first test catches a sum that wrapped past 64 bits; the second refuses a value needing
  // more digits. From "998", offset 1 gives "999", and offset 2 reaches 1000 and is refused.
  if (value < number->Value || value >= Capacity(BaseOf(shape.Form), number->Digits)) return std::nullopt;
  std::u16string text = WithNumber(shape, *counted, value);
  // The result keeps the start's length: a 15-digit start gets its check digit back, a 14-digit
  // one stays a body.
  if (shape.Form == ItemForm::Imei && start.size() == kImeiFullLength) return ImeiWithCheckDigit(text);
  return text;
}

std::optional<int64_t> RangeOffset(const RangeShape& shape, std::u16string_view start, std::u16string_view value) {
  const auto first = CountedText(shape, start);
  const auto wanted = CountedText(shape, value);
  // Counted texts of different lengths are refused before any number is read.
  if (!first || !wanted || first->size() != wanted->size()) return std::nullopt;
  const auto from = ReadRangeNumber(shape, *first);
  const auto to = ReadRangeNumber(shape, *wanted);
  if (!from || !to || to->Value < from->Value) return std::nullopt;
  const auto offset = static_cast<int64_t>(to->Value - from->Value);
  // Same length and digit count is not enough where other characters stand between the
  // digits: they must stand where they stand in start.
  const auto reached = RangeValueAt(shape, *first, offset);
  if (!reached || !SameText(shape.Form, *reached, *wanted)) return std::nullopt;
  return offset;
}

std::optional<int64_t> RangeCount(const RangeShape& shape, std::u16string_view from, std::u16string_view to) {
  const auto offset = RangeOffset(shape, from, to);
  if (!offset) return std::nullopt;
  // From "02FFFFFFFFFF" to "030000000000" is offset 1, but the first octet would become 03, a
  // group address, so the count is refused.
  if (shape.Form == ItemForm::Mac && !SameText(shape.Form, from.substr(0, kOctetDigits), to.substr(0, kOctetDigits))) {
    return std::nullopt;
  }
  // Both ends count: equal texts give offset 0 and a count of 1.
  return *offset + 1;
}

bool CanCountFrom(const RangeShape& shape, std::u16string_view text) {
  return RangeValueAt(shape, text, 0).has_value();
}

RangeCheck CheckRange(const RangeShape& shape, std::u16string_view from, std::u16string_view to) {
  if (const auto count = RangeCount(shape, from, to)) return {*count, RangeFault::None};
  // The reverse count only decides which fault is reported; Count stays 0 in both cases.
  return {0, RangeCount(shape, to, from) ? RangeFault::Reversed : RangeFault::Unreachable};
}

// A warnBelow of 0 or below never warns; with 100, a left of 99 runs low and a left of 100 does
// not.
bool RunsLow(int64_t left, int64_t warnBelow) { return warnBelow > 0 && left < warnBelow; }
