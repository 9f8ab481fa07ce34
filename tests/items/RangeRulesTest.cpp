#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "items/RangeRules.h"

namespace {

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

TEST(RangeRules, IncrementHexTextCountsUpInUpperCaseAndDropsTheLastCarry) {
  const struct {
    std::u16string before, after;
  } cases[] = {
      {u"00112233445F", u"001122334460"}, {u"0011223344FF", u"001122334500"},
      {u"FFFFFFFFFFFF", u"000000000000"}, {u"aB0f", u"aB10"},
      {u"00112233445e", u"00112233445F"}, {u"f", u"0"},
  };
  for (const auto& c : cases) {
    std::u16string text = c.before;
    EXPECT_TRUE(IncrementHexText(text)) << Narrow(c.before);
    EXPECT_EQ(text, c.after) << Narrow(c.before);
  }
}

TEST(RangeRules, IncrementHexTextRefusesEmptyAndNonHexTextsUntouched) {
  for (const std::u16string refused : {u"", u"0011-2233", u"00112233445G", u" 1", u"0x1F"}) {
    std::u16string text = refused;
    EXPECT_FALSE(IncrementHexText(text)) << Narrow(refused);
    EXPECT_EQ(text, refused);
  }
}

TEST(RangeRules, IncrementDecimalTextCountsUpTheDigitsPassingOverOtherCharacters) {
  const struct {
    std::u16string before, after;
  } cases[] = {
      {u"0099", u"0100"},
      {u"A9", u"A0"},
      {u"12-39", u"12-40"},
      {u"999", u"000"},
      {u"ABC", u"ABC"},
      {u"", u""},
      {u"1a9", u"2a0"},
      {u"490154203237518", u"490154203237519"},
      {u"49015420323759", u"49015420323760"},
  };
  for (const auto& c : cases) {
    std::u16string text = c.before;
    IncrementDecimalText(text);
    EXPECT_EQ(text, c.after) << Narrow(c.before);
  }
}

TEST(RangeRules, RangeNotBelowComparesHeadAndTailSeparately) {
  const struct {
    std::u16string a, b;
    int base;
    bool notBelow;
  } cases[] = {
      {u"001122334460", u"00112233445F", 16, true},
      {u"001122334460", u"001122334460", 16, true},
      {u"001122334460", u"001123000000", 16, false},  // head below
      {u"001123000000", u"001122FFFFFF", 16, false},  // tail below, whole number above
      {u"00112233445f", u"00112233445E", 16, true},   // either letter case
      {u"490154203237599", u"490154203237518", 10, true},
      {u"490154203237518", u"490154203237599", 10, false},
      {u"490154999237599", u"490154000237599", 10, true},  // the middle takes no part
      {u"SN0010X", u"SN0009X", 10, true},   // no digits at either end: both read 0
      {u"5", u"4", 10, true},               // short: head and tail are the whole text
      {u"-50000", u"300000", 10, false},    // a sign is read
      {u"  7", u"6", 10, true},             // leading blanks are skipped
      {u"12345x", u"123450", 10, false},    // reading stops at the first non-digit
  };
  for (const auto& c : cases)
    EXPECT_EQ(RangeNotBelow(c.a, c.b, c.base), c.notBelow) << Narrow(c.a) << " vs " << Narrow(c.b);
}

TEST(RangeRules, RangeCountCountsTheTailsOnly) {
  const struct {
    std::u16string current, end;
    int base;
    int32_t count;
  } cases[] = {
      {u"00112233445F", u"001122334460", 16, 2},
      {u"001122334460", u"001122334460", 16, 1},
      {u"001122334460", u"00112233445F", 16, 0},
      {u"000000FFFFFF", u"000001000000", 16, -16777214},  // differs before the tail
      {u"490154203237518", u"490154203237599", 10, 82},
      {u"SN0001X", u"SN0100X", 10, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RangeCount(c.current, c.end, c.base), c.count) << Narrow(c.current) << " to " << Narrow(c.end);
}

}  // namespace

// The line's pool hands out the value at a position of its range: it must be the value
// that as many increments reach, and RangeOffset must find the position back.
TEST(RangeRules, RangeValueAtAgreesWithTheIncrementsAndRangeOffsetInvertsIt) {
  const struct {
    ItemForm form;
    std::u16string start;
  } cases[] = {
      {ItemForm::Mac, u"0011223344F0"}, {ItemForm::Mac, u"00112233fffe"},
      {ItemForm::Text, u"QX000095"},    {ItemForm::Text, u"A-09-8Z"},
      {ItemForm::Imei, u"35693803564378"},
  };
  for (const auto& c : cases) {
    std::u16string stepped = c.start;
    for (int64_t offset = 0; offset < 40; ++offset) {
      const auto value = RangeValueAt(c.form, c.start, offset);
      ASSERT_TRUE(value) << Narrow(c.start) << " +" << offset;
      if (c.form == ItemForm::Mac) {
        std::u16string upper = stepped;
        for (auto& ch : upper) ch = static_cast<char16_t>(std::toupper(static_cast<int>(ch)));
        EXPECT_EQ(*value, upper) << Narrow(c.start) << " +" << offset;
      } else {
        EXPECT_EQ(*value, stepped) << Narrow(c.start) << " +" << offset;
      }
      EXPECT_EQ(RangeOffset(c.form, c.start, *value), offset) << Narrow(*value);
      c.form == ItemForm::Mac ? (void)IncrementHexText(stepped) : IncrementDecimalText(stepped);
    }
  }
}

TEST(RangeRules, RangeValueAtAndRangeOffsetRefuseWhatNoStepReaches) {
  EXPECT_FALSE(RangeValueAt(ItemForm::Mac, u"FFFFFFFFFFFF", 1));  // no carry is dropped
  EXPECT_FALSE(RangeValueAt(ItemForm::Text, u"QX99", 1));
  EXPECT_FALSE(RangeValueAt(ItemForm::Text, u"QX", 0));              // no digit to count
  EXPECT_FALSE(RangeValueAt(ItemForm::Mac, u"00112233445", 0));      // not a MAC
  EXPECT_FALSE(RangeValueAt(ItemForm::Text, u"1234567890123456789", 0));  // 19 digits
  EXPECT_FALSE(RangeValueAt(ItemForm::Mac, u"001122334455", -1));
  EXPECT_FALSE(RangeOffset(ItemForm::Mac, u"001122334455", u"001122334454"));  // below start
  EXPECT_FALSE(RangeOffset(ItemForm::Text, u"QX0001", u"QY0002"));            // other letters
  EXPECT_FALSE(RangeOffset(ItemForm::Text, u"QX0001", u"QX00002"));           // other length
  EXPECT_EQ(RangeOffset(ItemForm::Mac, u"0011223344aa", u"0011223344AB"), 1);
}
