/*
 * Checks the digit helpers: DigitValue gives a character's value in a base or -1,
 * ReadLeadingInteger reads a number as strtol does and clamps overflow to the type's limits, and
 * ParseWholeNumber accepts only a whole word that is a number fitting the target type.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "text/Digits.h"

namespace {

TEST(Digits, DigitValueKnowsTheDigitsOfEachBase) {
  struct Case {
    char32_t c;
    int base;
    int value;
  } cases[] = {
      {U'0', 10, 0},  {U'9', 10, 9},  {U'A', 10, -1}, {U'a', 16, 10},      {U'F', 16, 15}, {U'f', 16, 15},
      {U'G', 16, -1}, {U'g', 16, -1}, {U'7', 8, 7},   {U'8', 8, -1},       {U' ', 16, -1}, {U'/', 16, -1},
      {U':', 16, -1}, {U'@', 16, -1}, {U'`', 16, -1}, {U'\uFF10', 10, -1},  // a full-width zero is no digit
  };
  // The char32_t is cast to int so a failing case prints its code point as a number.
  for (const Case& c : cases) EXPECT_EQ(text::DigitValue(c.c, c.base), c.value) << static_cast<int>(c.c);
}

// Leading whitespace and one sign are skipped, reading stops at the first non-digit, and text with
// no digits gives 0: "1e5" stops at e and gives 1, and "- 1" gives 0 because a space follows the
// sign.
TEST(Digits, ReadLeadingIntegerReadsAsStrtolAndStopsAtTheLimits) {
  struct Case {
    std::u16string text;
    int base;
    int64_t value;
  } cases[] = {
      {u"", 10, 0},
      {u"abc", 10, 0},
      {u" \t\r\n\v\f42x", 10, 42},
      {u"+7", 10, 7},
      {u"-13", 10, -13},
      {u"- 1", 10, 0},
      {u"0012", 10, 12},
      {u"1e5", 10, 1},
      {u"fF", 16, 255},
      {u"-A0", 16, -160},
      {u"9223372036854775807", 10, INT64_MAX},
      {u"9223372036854775808", 10, INT64_MAX},
      {u"99999999999999999999999", 10, INT64_MAX},
      {u"-9223372036854775808", 10, INT64_MIN},
      {u"-99999999999999999999999", 10, INT64_MIN},
      {u"FFFFFFFFFFFFFFFFFF", 16, INT64_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::ReadLeadingInteger(c.text, c.base), c.value) << std::string(c.text.begin(), c.text.end());
  }
  // With int32_t the clamp uses its limits: 2147483648 is one past INT32_MAX.
  EXPECT_EQ(text::ReadLeadingInteger<int32_t>(u"2147483648"), INT32_MAX);
  EXPECT_EQ(text::ReadLeadingInteger<int32_t>(u"-2147483649"), INT32_MIN);
  EXPECT_EQ(text::ReadLeadingInteger<int32_t>(u"99999999999999999999"), INT32_MAX);
  EXPECT_EQ(text::ReadLeadingInteger<int32_t>(u" -2147483648"), INT32_MIN);
}

TEST(Digits, ParseWholeNumberTakesOnlyAWordThatIsANumberInRange) {
  EXPECT_EQ(text::ParseWholeNumber<int>("42"), 42);
  EXPECT_EQ(text::ParseWholeNumber<int>("-42"), -42);
  EXPECT_EQ(text::ParseWholeNumber<uint8_t>("ff", 16), 255);
  EXPECT_EQ(text::ParseWholeNumber<uint8_t>("A0", 16), 160);
  // Spaces on either side, a plus sign, trailing characters and a value past int range are all
  // refused.
  for (const char* word : {"", " 1", "1 ", "+1", "1x", "x", "2147483648"}) {
    EXPECT_EQ(text::ParseWholeNumber<int>(word), std::nullopt) << word;
  }
  // Hex 100 is 256, one past what uint8_t holds.
  EXPECT_EQ(text::ParseWholeNumber<uint8_t>("100", 16), std::nullopt);
  EXPECT_EQ(text::ParseWholeNumber<unsigned>("-1"), std::nullopt);
}

}  // namespace
