/*
 * Implements the quendrix-access commands. The command line is parsed against the option and
 * command tables, and a Session bundles the parsed line, the chosen file path and the three
 * streams for the matching entry of kCommands. The changing commands follow one order: load and
 * parse the whole file (a missing file counts as empty), look the name up, change the list in
 * memory, then format it and hand it to WriteEngineerFile. Failures reach the user through
 * Session::Fail as one prefixed line on the error stream, with exit status 1.
 */
#include "accesstool/AccessCommand.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "access/EngineerFile.h"
#include "access/EngineerList.h"
#include "access/PasswordHash.h"
#include "accesstool/EngineerFileWriter.h"
#include "accesstool/PasswordInput.h"
#include "sys/CommandLine.h"
#include "sys/FileIo.h"

namespace {

using lock::Engineer;

// Status 2 is only for a command line the parser refuses; every other failure, including a refused
// name or password, is 1.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char kUsage[] =
    "usage: quendrix-access [--file FILE] [--password-stdin] COMMAND\n"
    "  list              the engineers who may unlock a station, one name a line\n"
    "  add NAME          adds the engineer NAME and asks for a password\n"
    "  passwd NAME       asks for a new password of the engineer NAME\n"
    "  remove NAME       removes the engineer NAME\n"
    "  check             whether a station would trust the file, and why not; exit 0 when it\n"
    "                    would and an engineer can unlock, 1 when not\n"
    "  --file FILE       the engineer file (stations read only the one the program was built\n"
    "                    with)\n"
    "  --password-stdin  add and passwd read the password once, a line, from standard input\n"
    "                    instead of twice from the terminal\n"
    "A name is 1 to 64 printable characters without ':'; a password at least 8 characters.\n"
    "Changes need root: the file is written as root's, group quendrix, mode 0640.\n";

// The flag's list names add and passwd, the two commands that read a password.
const std::vector<sys::OptionForm> kOptions = {{"--file", sys::OptionKind::Value, {}},
                                               {"--password-stdin", sys::OptionKind::Flag, {"add", "passwd"}}};

// Path is --file's value or the built-in default. The streams are the caller's, so the commands
// never touch std::cin or std::cout directly.
struct Session {
  const sys::CommandLine& Line;
  std::string Path;
  std::istream& In;
  std::ostream& Out;
  std::ostream& Err;

  int Fail(const std::string& message) const {
    Err << "quendrix-access: " << message << "\n";
    return kExitFailed;
  }
};

// The engineers the file names now (none when there is no file); false with the reason.
bool Load(const Session& session, std::vector<Engineer>& engineers, std::string& error) {
  const std::optional<std::string> text = sys::ReadRegularFile(session.Path);
  // errno is read right after ReadRegularFile. A missing file leaves the list empty, so add can
  // create the first engineer; any other read failure keeps errno's text.
  if (!text && errno == ENOENT) return true;
  if (!text) return error = "cannot read " + session.Path + " (" + std::strerror(errno) + ")", false;
  lock::Result<std::vector<Engineer>> parsed = lock::ParseEngineers(*text);
  // A file that does not parse is never rewritten: the command stops here instead of dropping
  // lines it cannot read.
  if (!parsed) return error = session.Path + ": " + parsed.error().Message + " (correct the file by hand)", false;
  engineers = std::move(parsed).value();
  return true;
}

std::vector<Engineer>::iterator Find(std::vector<Engineer>& engineers, const std::string& name) {
  return std::find_if(engineers.begin(), engineers.end(), [&](const Engineer& each) { return each.Name == name; });
}

// The new password, from standard input or asked twice; false with the reason.
bool NewPassword(const Session& session, const std::string& name, std::string& password, std::string& error) {
  if (session.Line.Has("--password-stdin")) {
    // Only one line is read and getline drops its newline. An empty line passes here and is
    // refused by PasswordProblem below.
    if (!std::getline(session.In, password)) return error = "no password on standard input", false;
  } else {
    const std::optional<std::string> first = AskPassword("Password for " + name + ": ");
    // The second prompt is skipped when the first failed, and either failure gives the no-terminal
    // message.
    const std::optional<std::string> second = first ? AskPassword("The same password again: ") : std::nullopt;
    if (!second) return error = "no terminal to ask for the password on (--password-stdin reads standard input)", false;
    if (*first != *second) return error = "the two passwords differ", false;
    password = *first;
  }
  // Both password sources meet the same length rule.
  if (const auto problem = lock::PasswordProblem(password)) return error = *problem, false;
  return true;
}

// Sets the engineer's hash from a new password and writes the file; false with the reason.
bool SetPassword(const Session& session, std::vector<Engineer>& engineers, Engineer& engineer, std::string& error) {
  std::string password;
  if (!NewPassword(session, engineer.Name, password, error)) return false;
  const std::optional<std::string> hash = lock::HashPassword(password);
  if (!hash) return error = "cannot hash the password (libsodium failed or ran out of memory)", false;
  // engineer refers into engineers, so the new hash is part of what FormatEngineers writes.
  engineer.Hash = *hash;
  if (const auto fault = WriteEngineerFile(session.Path, lock::FormatEngineers(engineers)))
    return error = *fault, false;
  return true;
}

int List(const Session& session) {
  std::vector<Engineer> engineers;
  std::string error;
  if (!Load(session, engineers, error)) return session.Fail(error);
  for (const Engineer& engineer : engineers) session.Out << engineer.Name << "\n";
  return kExitDone;
}

int Add(const Session& session) {
  const std::string& name = session.Line.Operands[0];
  // The name's form is checked before the file is read, so a bad name fails even when the file is
  // unreadable.
  if (const auto problem = lock::NameProblem(name)) return session.Fail(*problem);
  std::vector<Engineer> engineers;
  std::string error;
  if (!Load(session, engineers, error)) return session.Fail(error);
  if (Find(engineers, name) != engineers.end()) {
    return session.Fail("the engineer " + name + " is in " + session.Path + " already (passwd changes the password)");
  }
  // The new engineer is appended with an empty hash and filled in by SetPassword through
  // engineers.back(). If that fails, nothing is written, so the file never gets an engineer
  // without a password.
  engineers.push_back({name, ""});
  if (!SetPassword(session, engineers, engineers.back(), error)) return session.Fail(error);
  session.Out << "added the engineer " << name << " to " << session.Path << "\n";
  return kExitDone;
}

int Passwd(const Session& session) {
  const std::string& name = session.Line.Operands[0];
  std::vector<Engineer> engineers;
  std::string error;
  if (!Load(session, engineers, error)) return session.Fail(error);
  const auto engineer = Find(engineers, name);
  // Passwd and remove do not check the name's form: a name that is not in the file is simply not
  // found.
  if (engineer == engineers.end()) return session.Fail("no engineer " + name + " in " + session.Path);
  if (!SetPassword(session, engineers, *engineer, error)) return session.Fail(error);
  session.Out << "changed the password of " << name << " in " << session.Path << "\n";
  return kExitDone;
}

int Remove(const Session& session) {
  const std::string& name = session.Line.Operands[0];
  std::vector<Engineer> engineers;
  std::string error;
  if (!Load(session, engineers, error)) return session.Fail(error);
  const auto engineer = Find(engineers, name);
  if (engineer == engineers.end()) return session.Fail("no engineer " + name + " in " + session.Path);
  engineers.erase(engineer);
  if (const auto fault = WriteEngineerFile(session.Path, lock::FormatEngineers(engineers))) {
    return session.Fail(*fault);
  }
  session.Out << "removed the engineer " << name << " from " << session.Path << "\n";
  // Removing the last engineer is allowed and the empty list is written; this line warns of the
  // result.
  if (engineers.empty()) session.Out << "no engineer is left: stations stay locked and nobody can unlock them\n";
  return kExitDone;
}

int Check(const Session& session) {
  // Goes through the station's own reader instead of Load, so the verdict and message are the ones
  // a station would reach. Exit 0 needs both a trusted file and at least one engineer.
  const lock::EngineerFile file = lock::ReadEngineerFile(session.Path);
  session.Out << file.Message << "\n";
  return file.Trust == lock::FileTrust::Trusted && !file.Engineers.empty() ? kExitDone : kExitFailed;
}

struct Command {
  sys::CommandForm Form;
  int (*Run)(const Session&);
};
// The number in each form matches the operands the usage shows for that command, and the order
// here is the order CommandForms hands to the parser.
const Command kCommands[] = {
    {{"list", 0}, List}, {{"add", 1}, Add}, {{"passwd", 1}, Passwd}, {{"remove", 1}, Remove}, {{"check", 0}, Check}};

std::vector<sys::CommandForm> CommandForms() {
  std::vector<sys::CommandForm> forms;
  for (const Command& command : kCommands) forms.push_back(command.Form);
  return forms;
}

}  // namespace

int RunAccessCommand(const std::vector<std::string>& args, const std::string& defaultFile, std::istream& in,
                     std::ostream& out, std::ostream& err) {
  const auto line = sys::ParseCommandLine(args, kOptions, CommandForms());
  if (!line) {
    err << "quendrix-access: " << line.error() << "\n" << kUsage;
    return kExitUsage;
  }
  // Help is answered before any command runs, on the output stream, with status 0.
  if (line->Help) {
    out << kUsage;
    return kExitDone;
  }
  const Session session{*line, line->Value("--file").value_or(defaultFile), in, out, err};
  // The command is looked up by name in kCommands, the same table its form came from.
  const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const Command& each) { return each.Form.Name == line->Command; });
  return command->Run(session);
}
