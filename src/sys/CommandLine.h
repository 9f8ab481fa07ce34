#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sys/Expected.h"

namespace sys {

// How an option of a command-line tool is given.
enum class OptionKind {
  Flag,     // --name alone
  Value,    // --name VALUE; given twice, the last one counts
  Repeated  // --name VALUE, as often as wanted, each value kept in order
};

// An option a tool takes, and the commands it goes with (none named: every command).
struct OptionForm {
  std::string Name;
  OptionKind Kind = OptionKind::Flag;
  std::set<std::string> Commands;
};

// A command a tool takes, and how many operands follow it (none given: the tool counts them
// itself, as for a command whose first operand names a subcommand).
struct CommandForm {
  std::string Name;
  std::optional<size_t> Operands;
};

// A tool's command line as read: "COMMAND [OPERAND...]" with options anywhere among them.
struct CommandLine {
  bool Help = false;  // --help or -h: nothing else was checked
  std::string Command;
  std::vector<std::string> Operands;
  std::map<std::string, std::vector<std::string>> Options;  // each option given, its values in order

  [[nodiscard]] bool Has(const std::string& option) const { return Options.count(option) != 0; }
  // The option's last value; none when it was not given.
  [[nodiscard]] std::optional<std::string> Value(const std::string& option) const;
  // Every value of the option, in order; none when it was not given.
  [[nodiscard]] std::vector<std::string> Values(const std::string& option) const;
};

// Reads `args` (without the program's name) against the tool's options and commands. The
// error, in English for the tool's usage message, names the first fault found: "--limit
// needs a value", "unknown option --x", "no command", "unknown command x", "wrong number of
// arguments for x", "--verify does not go with list". A lone "-" is an operand (standard
// input or output). No state; any thread.
[[nodiscard]] Expected<CommandLine, std::string> ParseCommandLine(const std::vector<std::string>& args,
                                                                  const std::vector<OptionForm>& options,
                                                                  const std::vector<CommandForm>& commands);

}  // namespace sys
