/*
 * Reads the arguments in one pass, sorting each into the help switch, a known option (taking the
 * next argument as its value unless it is a flag), the command word or an operand, then checks the
 * result against the command's form. FindForm is the one lookup by name for both option and
 * command forms. Checks run in a fixed order (unknown option while reading, then command, operand
 * count, misplaced option), so the error names the first fault in that order.
 */
#include "sys/CommandLine.h"

#include <algorithm>

namespace sys {
namespace {

template <typename Form>
const Form* FindForm(const std::vector<Form>& forms, const std::string& name) {
  const auto found = std::find_if(forms.begin(), forms.end(), [&](const Form& form) { return form.Name == name; });
  return found == forms.end() ? nullptr : &*found;
}

// Needs a second character, so a lone "-" falls through to the command or operands.
bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// The first option given that does not go with the command, or none.
std::optional<std::string> MisplacedOption(const CommandLine& line, const std::vector<OptionForm>& options) {
  for (const auto& [name, values] : line.Options) {
    // Not checked for null: every key in line.Options was added only after FindForm found its
    // form.
    const std::set<std::string>& commands = FindForm(options, name)->Commands;
    if (!commands.empty() && !commands.count(line.Command)) return name;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CommandLine::Value(const std::string& option) const {
  const auto given = Options.find(option);
  // A flag is stored with no values, so it counts for Has but gives nothing here.
  if (given == Options.end() || given->second.empty()) return std::nullopt;
  return given->second.back();
}

std::vector<std::string> CommandLine::Values(const std::string& option) const {
  const auto given = Options.find(option);
  return given == Options.end() ? std::vector<std::string>() : given->second;
}

Expected<CommandLine, std::string> ParseCommandLine(const std::vector<std::string>& args,
                                                    const std::vector<OptionForm>& options,
                                                    const std::vector<CommandForm>& commands) {
  CommandLine line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      line.Help = true;
    } else if (const OptionForm* option = FindForm(options, arg)) {
      // The entry is made before the flag check, so a flag is recorded with an empty value list.
      std::vector<std::string>& values = line.Options[arg];
      if (option->Kind == OptionKind::Flag) continue;
      // The option is the last argument: for {"list", "--limit"} this gives "--limit needs a
      // value".
      if (i + 1 == args.size()) return arg + " needs a value";
      // The next argument is taken whatever it looks like, so "--limit -5" gives the value "-5".
      values.push_back(args[++i]);
    } else if (IsOption(arg)) {
      return "unknown option " + arg;
    } else if (line.Command.empty()) {
      line.Command = arg;
    } else {
      line.Operands.push_back(arg);
    }
  }
  // Help skips every check below, so "--help" alone, with no command, succeeds.
  if (line.Help) return line;
  const CommandForm* command = FindForm(commands, line.Command);
  if (!command) return line.Command.empty() ? "no command" : "unknown command " + line.Command;
  if (command->Operands && line.Operands.size() != *command->Operands) {
    return "wrong number of arguments for " + line.Command;
  }
  if (const auto misplaced = MisplacedOption(line, options)) return *misplaced + " does not go with " + line.Command;
  return line;
}

}  // namespace sys
