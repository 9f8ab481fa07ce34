/*
 * Table-driven check of OperatorRules::Read, which turns the require-operator text and the
 * idle-minutes text into a Required flag, an IdleLimit and a list of Problems, each with a message
 * key and the text it is about. Blank and "0" both read as off, " 1 " is read despite its spaces,
 * and 1440 is the largest idle limit kept.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/OperatorRules.h"

namespace {

using namespace std::chrono_literals;

// A text that is not understood is told and takes the safe side: an operator required,
// nobody sent away for idleness.
TEST(OperatorRules, TextsAreReadByTheirRulesAndABadOneIsToldAndTakesTheSafeSide) {
  // One row: the two texts as read from the file, the rules expected from them and the message
  // keys expected in Problems, in order.
  struct Case {
    std::u16string Require, Idle;
    bool Required;
    std::chrono::minutes IdleLimit;
    std::vector<std::u16string> ToldKeys;
  };
  const Case cases[] = {
      {u"", u"", false, 0min, {}},
      {u"0", u"0", false, 0min, {}},
      {u" 1 ", u"30", true, 30min, {}},
      {u"1", u"1440", true, 1440min, {}},
      {u"yes", u"", true, 0min, {u"IDS_WARN_REQUIRE_OPERATOR"}},
      {u"2", u"", true, 0min, {u"IDS_WARN_REQUIRE_OPERATOR"}},
      {u"0", u"1441", false, 0min, {u"IDS_WARN_OPERATOR_IDLE"}},
      {u"0", u"-5", false, 0min, {u"IDS_WARN_OPERATOR_IDLE"}},
      {u"0", u"10m", false, 0min, {u"IDS_WARN_OPERATOR_IDLE"}},
      {u"on", u"99999999999", true, 0min, {u"IDS_WARN_REQUIRE_OPERATOR", u"IDS_WARN_OPERATOR_IDLE"}},
  };
  for (const Case& c : cases) {
    // Narrowing each char16_t to char is enough for this label, because every text in the table is
    // ASCII.
    SCOPED_TRACE(std::string(c.Require.begin(), c.Require.end()) + " / " + std::string(c.Idle.begin(), c.Idle.end()));
    const OperatorRules rules = OperatorRules::Read(c.Require, c.Idle);
    EXPECT_EQ(rules.Required, c.Required);
    EXPECT_EQ(rules.IdleLimit, c.IdleLimit);
    std::vector<std::u16string> told;
    for (const auto& problem : rules.Problems) told.emplace_back(problem.MessageKey);
    EXPECT_EQ(told, c.ToldKeys);
  }
  // The problem keeps the text exactly as given, so the warning can quote it back.
  EXPECT_EQ(OperatorRules::Read(u"maybe", u"").Problems.at(0).Text, u"maybe");
}

}  // namespace
