#include "app/LaunchOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(LaunchOptionsTest, ReadsTheTableAndRefusesWhatItDoesNotKnow) {
  struct Case {
    std::vector<std::string_view> arguments;
    bool parsed;
    bool help;
    bool version;
    bool arm;
    std::string problem;
  };
  const Case cases[] = {
      {{}, true, false, false, false, ""},
      {{"--help"}, true, true, false, false, ""},
      {{"-h"}, true, true, false, false, ""},
      {{"--version", "--help"}, true, true, true, false, ""},
      {{"--arm"}, true, false, false, true, ""},
      {{"--arm", "--arm"}, true, false, false, true, ""},
      {{"--helpme"}, false, false, false, false, "unknown option --helpme"},
      {{"--version", "extra"}, false, false, false, false, "unexpected argument extra"},
      {{"-arm"}, false, false, false, false, "unknown option -arm"},
  };
  for (const Case& c : cases) {
    std::string problem;
    const auto options = ParseLaunchOptions(c.arguments, UnknownOptions::Refuse, &problem);
    ASSERT_EQ(options.has_value(), c.parsed) << problem;
    EXPECT_EQ(problem, c.problem);
    if (!options) continue;
    EXPECT_EQ(options->Help, c.help);
    EXPECT_EQ(options->Version, c.version);
    EXPECT_EQ(options->Arm, c.arm);
  }
}

TEST(LaunchOptionsTest, HelpIsFoundAmongQtOptionsBeforeQtTakesThemOut) {
  const auto options = ParseLaunchOptions({"-platform", "offscreen", "--help"}, UnknownOptions::Ignore, nullptr);
  ASSERT_TRUE(options);
  EXPECT_TRUE(options->Help);
  EXPECT_FALSE(ParseLaunchOptions({"-platform", "offscreen"}, UnknownOptions::Refuse, nullptr));
}

TEST(LaunchOptionsTest, HelpTextListsEveryOptionOfTheTable) {
  const std::string text = LaunchUsageText("9.8.7");
  EXPECT_NE(text.find("Quendrix 9.8.7"), std::string::npos);
  for (const LaunchOptionSpec& row : kLaunchOptions) {
    EXPECT_NE(text.find(row.Name), std::string::npos) << row.Name;
    EXPECT_NE(text.find(row.Summary), std::string::npos) << row.Name;
  }
}

}  // namespace
