#include "text/Digits.h"

namespace text {
namespace {

bool IsCSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

int64_t ReadLeadingInteger(std::u16string_view text, int base) {
  size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // Counted as a magnitude up to one beyond the largest positive number, which is the
  // magnitude of the smallest negative one.
  constexpr uint64_t kCap = uint64_t{std::numeric_limits<int64_t>::max()} + 1;
  uint64_t magnitude = 0;
  for (int digit; i < text.size() && (digit = DigitValue(text[i], base)) >= 0; ++i) {
    const uint64_t step = static_cast<uint64_t>(digit);
    magnitude = magnitude > (kCap - step) / static_cast<uint64_t>(base) ? kCap : magnitude * base + step;
  }
  if (negative) return magnitude == kCap ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
  return magnitude == kCap ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(magnitude);
}

}  // namespace text
