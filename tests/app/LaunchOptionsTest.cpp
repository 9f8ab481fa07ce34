/*
 * Checks the launch argument parser against a table of cases, and that the usage text names every
 * row of the option table. Each case gives the arguments, whether parsing succeeds, the expected
 * Help, Version and Arm flags, and the exact problem message. The flags are compared only for
 * cases that parse.
 */
#include <gtest/gtest.h>

#include "app/LaunchOptions.h"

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
  // Repeats such as --arm twice are accepted, and a single-dash spelling of a long option is
  // refused. Qt's own options take the next argument as their value, so in "-style --bogus
  // --bogus" the first --bogus is taken as the style and only the second is refused.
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
      {{"--bogus"}, false, false, false, false, "unknown option --bogus"},
      // Qt's own options are passed over with their values, in every form Qt takes them.
      {{"-platform", "offscreen", "--help"}, true, true, false, false, ""},
      {{"--platform", "xcb", "-style=fusion", "-reverse", "--arm"}, true, false, false, true, ""},
      {{"-display", ":1", "-geometry", "300x200", "-qwindowgeometry", "1x1", "-session", "s1"},
       true,
       false,
       false,
       false,
       ""},
      {{"-platform"}, false, false, false, false, "option -platform needs a value"},
      {{"-reverse=yes"}, false, false, false, false, "unknown option -reverse=yes"},
      {{"-style", "--bogus", "--bogus"}, false, false, false, false, "unknown option --bogus"},
  };
  for (const Case& c : cases) {
    std::string problem;
    // Labels any failure with the arguments of the case, because the loop itself gives no case
    // name.
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const auto options = ParseLaunchOptions(c.arguments, &problem);
    // An ASSERT failure returns from the test, so the cases after a wrong parse result are not
    // run.
    ASSERT_EQ(options.has_value(), c.parsed) << problem;
    EXPECT_EQ(problem, c.problem);
    if (!options) continue;
    EXPECT_EQ(options->Help, c.help);
    EXPECT_EQ(options->Version, c.version);
    EXPECT_EQ(options->Arm, c.arm);
  }
}

TEST(LaunchOptionsTest, HelpTextListsEveryOptionOfTheTable) {
  const std::string text = LaunchUsageText("9.8.7");
  // The version passed in must appear right after the product name.
  EXPECT_NE(text.find("Quendrix 9.8.7"), std::string::npos);
  for (const LaunchOptionSpec& row : kLaunchOptions) {
    EXPECT_NE(text.find(row.Name), std::string::npos) << row.Name;
    EXPECT_NE(text.find(row.Summary), std::string::npos) << row.Name;
  }
}

}  // namespace
