#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>

#include "items/ItemAdvance.h"
#include "items/ItemChecks.h"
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

// The item a range of `form` belongs to, as far as its advance goes.
ItemId ItemOfForm(ItemForm form) {
  return form == ItemForm::Mac ? ItemId::WM : form == ItemForm::Imei ? ItemId::IM : ItemId::DS;
}

// One step of a station's advance from `current`.
std::u16string Advanced(ItemId id, const ItemSetting& range, const std::u16string& current) {
  ItemSetting item = range;
  item.SourceNumber = static_cast<int32_t>(ItemSource::Auto);
  item.Left = 1;
  item.Current = current;
  AdvanceItem(id, item);
  return item.Current;
}

// The line's pool hands out the value at a position of its range: it must be the value
// that as many steps of the advance reach, and RangeOffset must find the position back.
TEST(RangeRules, RangeValueAtAgreesWithTheAdvanceAndRangeOffsetInvertsIt) {
  const struct {
    ItemForm form;
    std::u16string start;
  } cases[] = {
      {ItemForm::Mac, u"0011223344F0"}, {ItemForm::Mac, u"00112233fffe"},    {ItemForm::Text, u"QX000095"},
      {ItemForm::Text, u"A-09-8Z"},     {ItemForm::Imei, u"35693803564378"}, {ItemForm::Imei, u"490154203237518"},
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
      EXPECT_TRUE(IsValidItemText(c.form, *value)) << Narrow(*value);
      EXPECT_EQ(RangeOffset(c.form, c.start, *value), offset) << Narrow(*value);
      stepped = Advanced(ItemOfForm(c.form), {}, stepped);
    }
  }
}

struct CountCase {
  ItemId item;
  std::u16string prefix, suffix, start, end;
  std::optional<int64_t> count;  // nothing: the range is refused
  int64_t steps;                 // how far to step from start to see the values; 0: too far
};

// The count is the number of distinct values a station's advance gives from Start to End,
// every one of the item's form; a range whose End the advance never reaches (or that
// wraps below Start, or passes malformed values) has no count.
TEST(RangeRules, RangeCountIsTheNumberOfValuesTheAdvanceGivesFromStartToEnd) {
  const std::u16string checked = ImeiWithCheckDigit(u"49015420323760");
  const CountCase cases[] = {
      // The body is 4 digits after SN2024: End has 5 and is never reached; the body wraps.
      {ItemId::DS, u"SN2024", u"", u"SN20240001", u"SN202410000", std::nullopt, 20000},
      {ItemId::DS, u"SN2024", u"", u"SN20240001", u"SN20240100", 100, 100},
      // The prefix's digits do not count: 9999 wraps to 0000 below Start.
      {ItemId::DS, u"SN2024", u"", u"SN20249990", u"SN20250005", std::nullopt, 200},
      // Without a prefix (a line's pool) all digits count and the same texts make 16 values.
      {ItemId::DS, u"", u"", u"SN20249990", u"SN20250005", 16, 16},
      {ItemId::DS, u"SN", u"X", u"SN0001X", u"SN0100X", 100, 100},
      {ItemId::DS, u"SN", u"7", u"SN0997", u"SN1017", 3, 3},
      {ItemId::DS, u"SN", u"X", u"SN0001X", u"SN0100Y", std::nullopt, 200},
      {ItemId::DS, u"", u"", u"A-09-8Z", u"A-10-2Z", 5, 5},
      {ItemId::DS, u"SN", u"", u"SN0100", u"SN0001", std::nullopt, 200},
      {ItemId::DS, u"", u"", u"QDX", u"QDX", std::nullopt, 0},
      {ItemId::WM, u"", u"", u"00112233445F", u"001122334460", 2, 2},
      {ItemId::WM, u"", u"", u"0AFFFFFFFFF0", u"0affffffffff", 16, 16},
      {ItemId::WM, u"", u"", u"001122334460", u"00112233445F", std::nullopt, 200},
      {ItemId::WM, u"", u"", u"000000FFFFFF", u"000001000000", 2, 2},
      // Through 03..., whose lowest bit marks a group address.
      {ItemId::WM, u"", u"", u"02FFFFFFFFFE", u"040000000001", std::nullopt, 0},
      {ItemId::IM, u"", u"", u"49015420323751", u"49015420323760", 10, 10},
      {ItemId::IM, u"", u"", u"490154203237518", checked, 10, 10},
      {ItemId::IM, u"", u"", u"490154203237519", checked, std::nullopt, 0},
      {ItemId::IM, u"", u"", u"49015420323799", u"49015420323790", std::nullopt, 200},
  };
  for (const auto& c : cases) {
    ItemSetting range;
    range.Prefix = c.prefix;
    range.Suffix = c.suffix;
    const std::string name = Narrow(c.start) + " to " + Narrow(c.end);
    EXPECT_EQ(RangeCount(RangeShapeOf(c.item, range), c.start, c.end), c.count) << name;
    std::set<std::u16string> values;
    std::u16string value = c.start;
    int64_t reached = -1;
    for (int64_t step = 0; step < c.steps && reached < 0; ++step) {
      if (!IsValidItemText(ItemInfoOf(c.item).Form, value)) break;
      values.insert(value);
      if (RangeOffset(ItemInfoOf(c.item).Form, value, c.end) == 0) reached = step;
      value = Advanced(c.item, range, value);
    }
    if (c.count) {
      EXPECT_EQ(reached, *c.count - 1) << name;
      EXPECT_EQ(static_cast<int64_t>(values.size()), *c.count) << name;
    } else {
      EXPECT_EQ(reached, -1) << name;
    }
  }
}

TEST(RangeRules, RangeValueAtAndRangeOffsetRefuseWhatNoStepReaches) {
  EXPECT_FALSE(RangeValueAt(ItemForm::Mac, u"FFFFFFFFFFFF", 1));  // no carry is dropped
  EXPECT_FALSE(RangeValueAt(ItemForm::Text, u"QX99", 1));
  EXPECT_FALSE(RangeValueAt(ItemForm::Text, u"QX", 0));                   // no digit to count
  EXPECT_FALSE(RangeValueAt(ItemForm::Mac, u"00112233445", 0));           // not a MAC
  EXPECT_FALSE(RangeValueAt(ItemForm::Text, u"1234567890123456789", 0));  // 19 digits
  EXPECT_FALSE(RangeValueAt(ItemForm::Mac, u"001122334455", -1));
  EXPECT_FALSE(RangeOffset(ItemForm::Mac, u"001122334455", u"001122334454"));  // below start
  EXPECT_FALSE(RangeOffset(ItemForm::Text, u"QX0001", u"QY0002"));             // other letters
  EXPECT_FALSE(RangeOffset(ItemForm::Text, u"QX0001", u"QX00002"));            // other length
  EXPECT_EQ(RangeOffset(ItemForm::Mac, u"0011223344aa", u"0011223344AB"), 1);
  EXPECT_FALSE(RangeValueAt(RangeShape(ItemForm::Text, 6), u"SN20249999", 1));  // the prefix keeps its digits
  EXPECT_EQ(RangeValueAt(RangeShape(ItemForm::Text, 2, 1), u"SN0997", 1), u"SN1007");
  // IMEIs are placed by their bodies, with or without the check digit.
  EXPECT_EQ(RangeOffset(ItemForm::Imei, u"490154203237518", u"49015420323752"), 1);
  EXPECT_EQ(RangeOffset(ItemForm::Imei, u"49015420323751", u"490154203237518"), 0);
  EXPECT_FALSE(RangeOffset(ItemForm::Imei, u"49015420323751", u"490154203237519"));  // wrong check digit
}

// A refused range says which way it fails: a station shows another message for ends given
// the wrong way round than for ends no counting joins, and the line's pool does the same.
TEST(RangeRules, CheckRangeCountsARangeOrSaysWhyItIsRefused) {
  const struct {
    ItemForm form;
    std::u16string from, to;
    int64_t count;
    RangeFault fault;
  } cases[] = {
      {ItemForm::Text, u"SN0001", u"SN0100", 100, RangeFault::None},
      {ItemForm::Text, u"SN0001", u"SN0001", 1, RangeFault::None},
      {ItemForm::Text, u"SN0100", u"SN0001", 0, RangeFault::Reversed},
      {ItemForm::Text, u"SN0001", u"SN00100", 0, RangeFault::Unreachable},  // another length
      {ItemForm::Text, u"SN0001", u"SX0100", 0, RangeFault::Unreachable},   // a fixed character differs
      {ItemForm::Text, u"QDX", u"QDX", 0, RangeFault::Unreachable},         // nothing counts
      {ItemForm::Mac, u"00112233445F", u"001122334460", 2, RangeFault::None},
      {ItemForm::Mac, u"001122334460", u"00112233445f", 0, RangeFault::Reversed},
      {ItemForm::Mac, u"02FFFFFFFFFE", u"040000000001", 0, RangeFault::Unreachable},  // first octet changes
      {ItemForm::Mac, u"040000000001", u"02FFFFFFFFFE", 0, RangeFault::Unreachable},  // either way round
      {ItemForm::Imei, u"490154203237518", u"49015420323760", 10, RangeFault::None},
      {ItemForm::Imei, u"49015420323760", u"490154203237518", 0, RangeFault::Reversed},
      {ItemForm::Imei, u"490154203237519", u"49015420323760", 0, RangeFault::Unreachable},  // bad check digit
  };
  for (const auto& c : cases) {
    const RangeCheck check = CheckRange(c.form, c.from, c.to);
    EXPECT_EQ(check.Count, c.count) << Narrow(c.from) << " to " << Narrow(c.to);
    EXPECT_EQ(check.Fault, c.fault) << Narrow(c.from) << " to " << Narrow(c.to);
  }
}

TEST(RangeRules, CanCountFromOnlyTextsOfTheFormsShape) {
  const struct {
    ItemForm form;
    std::u16string text;
    bool countable;
  } cases[] = {
      {ItemForm::Text, u"SN0001", true},
      {ItemForm::Text, u"QDX", false},
      {ItemForm::Text, u"1234567890123456789", false},  // more digits than a count holds
      {ItemForm::Mac, u"0a1122334455", true},
      {ItemForm::Mac, u"0A11223344", false},
      {ItemForm::Mac, u"0A11-22334455", false},
      {ItemForm::Imei, u"49015420323751", true},
      {ItemForm::Imei, u"490154203237518", true},
      {ItemForm::Imei, u"490154203237519", false},
      {ItemForm::Imei, u"4901542032375", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CanCountFrom(c.form, c.text), c.countable) << Narrow(c.text);
}

// The warning threshold is exclusive, and 0 turns the warning off whatever is left.
TEST(RangeRules, ARangeRunsLowBelowItsThresholdUnlessTheThresholdIsZero) {
  const struct {
    int64_t left, warnBelow;
    bool low;
  } cases[] = {
      {99, 100, true}, {100, 100, false}, {101, 100, false}, {0, 1, true},
      {0, 0, false},   {-1, 0, false},    {0, 100, true},
  };
  for (const auto& c : cases) EXPECT_EQ(RunsLow(c.left, c.warnBelow), c.low) << c.left << " below " << c.warnBelow;
}

// The values left are what the range still gives, never more than the stored count says.
TEST(ItemAdvance, ValuesLeftCountsCurrentToEndByTheRangeRuleCappedByTheStoredCount) {
  const struct {
    std::u16string prefix, current, end;
    int32_t stored;
    int64_t left;
  } cases[] = {
      {u"SN2024", u"SN20240001", u"SN20240100", 100, 100},
      {u"SN2024", u"SN20240001", u"SN20240100", 40, 40},
      {u"SN2024", u"SN20240001", u"SN202410000", 170000, 0},  // counted by another rule
      {u"SN2024", u"SN20240101", u"SN20240100", 0, 0},        // used up
  };
  for (const auto& c : cases) {
    ItemSetting item;
    item.Prefix = c.prefix;
    item.Current = c.current;
    item.End = c.end;
    item.Left = c.stored;
    EXPECT_EQ(ValuesLeft(ItemId::DS, item), c.left) << Narrow(c.current) << " to " << Narrow(c.end);
  }
}

}  // namespace
