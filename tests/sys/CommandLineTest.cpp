/*
 * Checks ParseCommandLine against a small table of options and commands: options sit anywhere
 * among operands, the last value of --db wins, a repeated option collects every value, each fault
 * gives one exact message, and help makes the parse succeed whatever else is given.
 */
#include <gtest/gtest.h>

#include "sys/CommandLine.h"

using sys::CommandLine;
using sys::OptionKind;

namespace {

// The third field lists the commands an option goes with; an empty list lets it go with any, as
// --db and --json with find show.
const std::vector<sys::OptionForm> kOptions = {{"--db", OptionKind::Value, {}},
                                               {"--json", OptionKind::Flag, {}},
                                               {"--verify", OptionKind::Flag, {"audit"}},
                                               {"--login", OptionKind::Repeated, {"setup"}}};
// The number is how many operands a command takes; pool's nullopt lets it take any number, as its
// four operands show.
const std::vector<sys::CommandForm> kCommands = {
    {"list", 0}, {"find", 1}, {"audit", 0}, {"setup", 0}, {"pool", std::nullopt}};

sys::Expected<CommandLine, std::string> Parse(std::vector<std::string> args) {
  return sys::ParseCommandLine(args, kOptions, kCommands);
}

}  // namespace

TEST(CommandLine, ReadsOptionsAnywhereAmongTheOperands) {
  const auto line = Parse({"--db", "a.db", "find", "--json", "-", "--db", "b.db"});
  ASSERT_TRUE(line) << line.error();
  EXPECT_EQ(line->Command, "find");
  EXPECT_EQ(line->Operands, std::vector<std::string>{"-"});
  EXPECT_TRUE(line->Has("--json"));
  EXPECT_EQ(line->Value("--db"), "b.db");  // the last one given counts
  EXPECT_EQ(line->Value("--json"), std::nullopt);
  EXPECT_FALSE(line->Has("--verify"));

  const auto setup = Parse({"setup", "--login", "st1", "--login", "st2"});
  ASSERT_TRUE(setup) << setup.error();
  EXPECT_EQ(setup->Values("--login"), (std::vector<std::string>{"st1", "st2"}));
  EXPECT_EQ(setup->Values("--db"), std::vector<std::string>());

  const auto pool = Parse({"pool", "set", "sn", "1", "9"});
  ASSERT_TRUE(pool) << pool.error();
  EXPECT_EQ(pool->Operands.size(), 4u);  // the tool counts a subcommand's operands itself
}

TEST(CommandLine, NamesTheFirstFault) {
  const struct {
    std::vector<std::string> Args;
    const char* Error;
  } kCases[] = {
      {{"list", "--db"}, "--db needs a value"},
      {{"list", "--dbx", "a"}, "unknown option --dbx"},
      {{"--json"}, "no command"},
      {{"lists"}, "unknown command lists"},
      {{"find"}, "wrong number of arguments for find"},
      {{"list", "extra"}, "wrong number of arguments for list"},
      {{"list", "--verify"}, "--verify does not go with list"},
      {{"audit", "--login", "x"}, "--login does not go with audit"},
  };
  // Each case holds one fault, and the parse must fail with exactly that message.
  for (const auto& c : kCases) {
    const auto line = Parse(c.Args);
    ASSERT_FALSE(line) << c.Error;
    EXPECT_EQ(line.error(), c.Error);
  }
}

TEST(CommandLine, HelpSkipsEveryOtherCheck) {
  // -h counts as help too, and help wins over an unknown command and over an option its command
  // refuses.
  for (const auto& args : {std::vector<std::string>{"--help"}, {"nonsense", "-h", "--verify"}}) {
    const auto line = Parse(args);
    ASSERT_TRUE(line) << line.error();
    EXPECT_TRUE(line->Help);
  }
}
