/*
 * Tests the item text checks and the item table: MAC, IMEI and free-text validity, the IMEI body
 * and check digit, the blank and control screen, and how IsValidItemText picks a check by form.
 * Each table-driven case prints its text on failure, narrowed one UTF-16 unit per char.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "items/ItemChecks.h"
#include "items/ItemTable.h"

namespace {

// One input text and whether the check under test should accept it.
struct TextCase {
  std::u16string text;
  bool valid;
};

// The second hex digit's value must be even, so 0 and E pass while 1 and F fail; lower case is
// accepted, and separators, spaces and non-hex letters are refused.
TEST(ItemChecks, IsValidMacAcceptsTwelveHexDigitsWithAnEvenSecondDigit) {
  const TextCase cases[] = {
      {u"001122334455", true},       {u"0A1B2D3E4F5A", true},  {u"0a1b2d3e4f5a", true},  {u"0E1122334455", true},
      {u"011122334455", false},      {u"0F1122334455", false}, {u"00112233445", false},  {u"0011223344556", false},
      {u"00:11:22:33:44:55", false}, {u"0011223344GG", false}, {u"0G1122334455", false}, {u"00112233445 ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidMac(c.text), c.valid) << std::string(c.text.begin(), c.text.end());
}

// The second character is only read once the text is known to be long enough.
TEST(ItemChecks, IsValidMacRefusesTextsTooShortToHoldASecondCharacter) {
  EXPECT_FALSE(IsValidMac(u""));
  EXPECT_FALSE(IsValidMac(u"0"));
}

TEST(ItemChecks, IsValidImeiAcceptsACheckedFifteenDigitTextOrAnyFourteenDigits) {
  // clang-format off
  const TextCase cases[] = {
      {u"490154203237518", true},  {u"490154203237519", false}, {u"49015420323751", true},
      {u"352099001761481", true},  {u"000000000000000", true},  {u"4901542032375", false},
      {u"4901542032375180", false}, {u"49015420323751A", false}, {u"A9015420323751", false},
      {u"4901542032 7518", false}, {u"", false},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(IsValidImei(c.text), c.valid) << std::string(c.text.begin(), c.text.end());
}

// Both forms of an IMEI are known by one body; a 15-digit text with a wrong check digit
// is no IMEI at all.
TEST(ItemChecks, ImeiBodyIsTheFourteenDigitsOfEitherFormAndImeiWithCheckDigitRestoresTheFifteen) {
  // ImeiBody yields the 14-digit body, or nothing for a wrong check digit, a wrong length, a
  // trailing carriage return or an empty text.
  const struct {
    std::u16string text;
    std::optional<std::u16string> body;
  } cases[] = {
      {u"490154203237518", u"49015420323751"},
      {u"49015420323751", u"49015420323751"},
      {u"490154203237519", std::nullopt},
      {u"4901542032375", std::nullopt},
      {u"4901542032375180", std::nullopt},
      {u"49015420323751\r", std::nullopt},
      {u"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ImeiBody(c.text), c.body) << std::string(c.text.begin(), c.text.end());
  // ImeiWithCheckDigit is the inverse of ImeiBody for a 14-digit body: it appends the check digit.
  EXPECT_EQ(ImeiWithCheckDigit(u"49015420323751"), u"490154203237518");
  EXPECT_EQ(ImeiWithCheckDigit(u"35209900176148"), u"352099001761481");
}

TEST(ItemChecks, HasNoBlankOrControlRefusesWhiteSpaceAndControlsOfAnyScript) {
  // The empty text and letters of other scripts pass, since only blanks and controls are refused.
  for (const std::u16string clean : {u"", u"QDX000001", u"SN-2024/07_A", u"序列号01"}) {
    EXPECT_TRUE(HasNoBlankOrControl(clean)) << std::string(clean.begin(), clean.end());
  }
  // Besides ASCII controls, DEL and space, the refused texts hold characters beyond ASCII: the C1
  // next-line control, no-break, ideographic and figure spaces, the line separator and U+FEFF.
  for (const std::u16string dirty : {u"QDX000001\r", u"QDX\n1", u" QDX", u"QDX\t1", u"Q\u0001X", u"Q\u007FX",
                                     u"Q\u0085X", u"Q\u00A0X", u"Q\u3000X", u"Q\u2007X", u"Q\u2028X", u"Q\uFEFFX"}) {
    EXPECT_FALSE(HasNoBlankOrControl(dirty)) << std::string(dirty.begin(), dirty.end());
  }
}

// Worked example: for 1 the rightmost digit is doubled to 2, and 10 - 2 gives 8; for 5, doubling
// gives 10, its digits sum to 1, and the check digit is 9; for 9, 18 sums to 9, giving 1.
TEST(ItemChecks, ImeiCheckDigitIsTheLuhnDigitCountingFromTheRight) {
  const struct {
    uint64_t number;
    int digit;
  } cases[] = {
      {49015420323751ULL, 8}, {35209900176148ULL, 1}, {0, 0}, {1, 8}, {5, 9}, {9, 1}, {18446744073709551615ULL, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(ImeiCheckDigit(c.number), c.digit) << c.number;
}

TEST(ItemTable, ListsTheItemsInHandlingOrderWithTheirBitsBasesAndForms) {
  const auto& items = ItemTable();
  const ItemId order[] = {ItemId::DS, ItemId::WM, ItemId::BM, ItemId::LM, ItemId::IM};
  uint32_t bits = 0;
  // Each table entry must sit at its place in the handling order.
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].Id, order[i]);
    // ItemInfoOf returns a reference into the same table, so the addresses match.
    EXPECT_EQ(&ItemInfoOf(order[i]), &items[i]);
    EXPECT_EQ(items[i].Base, items[i].Form == ItemForm::Mac ? 16 : 10);
    // The OR only shows that all bits are covered; it does not show that they are distinct.
    bits |= items[i].Bit;
  }
  EXPECT_EQ(bits, static_cast<uint32_t>(ITEM_BITS_ALL));
  EXPECT_EQ(std::u16string(ItemInfoOf(ItemId::LM).PageName), u"LAN MAC");
  EXPECT_EQ(ItemInfoOf(ItemId::IM).Bit, static_cast<uint32_t>(ITEM_BIT_IM));
}

// Text needs a non-empty text with no blank or control, and a MAC or IMEI text is refused under
// the other form.
TEST(ItemTable, IsValidItemTextAppliesTheFormsCheck) {
  EXPECT_TRUE(IsValidItemText(ItemForm::Text, u"SN0001"));
  EXPECT_FALSE(IsValidItemText(ItemForm::Text, u""));
  EXPECT_FALSE(IsValidItemText(ItemForm::Text, u"SN0001\r"));
  EXPECT_FALSE(IsValidItemText(ItemForm::Text, u"SN 0001"));
  EXPECT_TRUE(IsValidItemText(ItemForm::Mac, u"001122334455"));
  EXPECT_FALSE(IsValidItemText(ItemForm::Mac, u"49015420323751"));
  EXPECT_TRUE(IsValidItemText(ItemForm::Imei, u"49015420323751"));
  EXPECT_FALSE(IsValidItemText(ItemForm::Imei, u"001122334455"));
}

}  // namespace
