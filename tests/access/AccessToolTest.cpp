/*
 * Runs the built access command as a child process against an engineer file in a fresh temporary
 * folder, then checks its exit status, its output and the files it leaves. The AccessTool fixture
 * sends standard input, output and error through files in a second temporary folder, so after
 * std::system returns each stream is read back whole. TerminalSession runs the command on a
 * pseudo-terminal instead, to answer its password prompts as a person would. Refused commands are
 * also checked to leave the file and the folder exactly as they were.
 */
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "access/EngineerLock.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

namespace {

using namespace lock;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// The password most tests add and later search for in the outputs; at 13 characters it passes the
// 8-character minimum checked below.
constexpr char kPassword[] = "correct horse";

// Status is the exit code, or -1 when the shell did not exit normally; Out and Err hold the whole
// of standard output and standard error.
struct ToolRun {
  int Status = -1;
  std::string Out, Err;
};

// Wraps text in single quotes for the shell. An embedded quote closes the quoting, adds an escaped
// quote and reopens it, so a' becomes 'a'\''', and names with spaces or quotes reach the command
// as one argument.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The built quendrix-access on an engineer file in a folder of its own, as root (the tests
// run as root).
class AccessTool : public ::testing::Test {
 protected:
  // `input`, when given, is standard input; otherwise standard input is empty.
  // `as`, when given, comes first in the shell's command line (setpriv as another user, a umask).
  ToolRun Run(const std::vector<std::string>& args, const std::string& input = "", const std::string& as = "") const {
    // The input file is written on every run, so an empty `input` gives the command an empty
    // standard input, never a terminal or the previous run's text.
    output.Write("in", input);
    std::string command = as + ShellQuoted(testpaths::BinDir() + "/quendrix-access");
    for (const auto& arg : args) command += " " + ShellQuoted(arg);
    command += " <" + ShellQuoted(output.File("in")) + " >" + ShellQuoted(output.File("out")) + " 2>" +
               ShellQuoted(output.File("err"));
    const int status = std::system(command.c_str());
    // std::system returns a wait status; a command ended by a signal is reported as -1 instead of
    // an exit code.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output.Read("out"), output.Read("err")};
  }
  ToolRun OnFile(std::vector<std::string> args, const std::string& input = "") const {
    args.insert(args.begin(), {"--file", Path()});
    return Run(args, input);
  }
  ToolRun Add(const std::string& name, const std::string& password = kPassword) const {
    return OnFile({"--password-stdin", "add", name}, password + "\n");
  }
  std::string Path() const { return folder.File("engineers"); }
  std::set<std::string> FolderNames() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) names.insert(entry.path().filename());
    return names;
  }
  // Neither the password nor any hash ever shows.
  static void ExpectNoSecret(const ToolRun& run) {
    for (const std::string* text : {&run.Out, &run.Err}) {
      // A stored hash begins with $argon2id$, as the first test sees in the file, so neither
      // stream may contain that text or the password itself.
      EXPECT_THAT(*text, Not(HasSubstr("argon2"))) << *text;
      EXPECT_THAT(*text, Not(HasSubstr(kPassword))) << *text;
    }
  }

  // `folder` holds nothing but the engineer file, so FolderNames can show that no temporary file
  // was left; `output` keeps the redirected streams away from it.
  TempDir folder;
  TempDir output;
};

// Goes through the file's whole life: add, list, check, change a password, remove, and remove the
// last engineer. The station's own CEngineerLock confirms each password along the way.
TEST_F(AccessTool, AddsListsChangesAndRemovesEngineersInAFileAStationTrusts) {
  const ToolRun added = Add("anna");
  ASSERT_EQ(added.Status, 0) << added.Err;
  EXPECT_EQ(added.Out, "added the engineer anna to " + Path() + "\n");
  ASSERT_EQ(Add("\xe5\xbc\xa0 wei", "wei's password").Status, 0);
  ExpectNoSecret(added);

  struct stat status {};
  ASSERT_EQ(::stat(Path().c_str(), &status), 0);
  // Mode 0640 owned by root: only root writes it and the group reads it. Check refuses a
  // group-writable file, as CheckSaysWhyAStationWouldNotTrustTheFile shows.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(status.st_uid, 0u);
  const group* operators = ::getgrnam("quendrix");
  EXPECT_EQ(status.st_gid, operators ? operators->gr_gid : 0u) << "the operators' group reads it where it exists";
  EXPECT_EQ(FolderNames(), std::set<std::string>{"engineers"}) << "no temporary file is left";
  EXPECT_THAT(folder.Read("engineers"), StartsWith("anna:$argon2id$"));

  const ToolRun listed = OnFile({"list"});
  EXPECT_EQ(listed.Status, 0) << listed.Err;
  // List prints the names one per line, in the order they were added, with no hash.
  EXPECT_EQ(listed.Out, "anna\n\xe5\xbc\xa0 wei\n");
  ExpectNoSecret(listed);
  const ToolRun checked = OnFile({"check"});
  EXPECT_EQ(checked.Status, 0);
  EXPECT_EQ(checked.Out, Path() + " is trusted\n");

  CEngineerLock lock(Path());
  EXPECT_TRUE(lock.Unlock("anna", kPassword)) << "a station unlocks with what the command wrote";

  const ToolRun changed = OnFile({"--password-stdin", "passwd", "anna"}, "a new password\n");
  ASSERT_EQ(changed.Status, 0) << changed.Err;
  EXPECT_EQ(changed.Out, "changed the password of anna in " + Path() + "\n");
  ExpectNoSecret(changed);
  EXPECT_FALSE(CEngineerLock(Path()).Unlock("anna", kPassword));
  EXPECT_TRUE(CEngineerLock(Path()).Unlock("anna", "a new password"));

  const ToolRun removed = OnFile({"remove", "anna"});
  ASSERT_EQ(removed.Status, 0) << removed.Err;
  EXPECT_EQ(removed.Out, "removed the engineer anna from " + Path() + "\n");
  EXPECT_EQ(OnFile({"list"}).Out, "\xe5\xbc\xa0 wei\n");
  const ToolRun last = OnFile({"remove", "\xe5\xbc\xa0 wei"});
  EXPECT_EQ(last.Status, 0);
  // Removing the last engineer still exits 0, with only a warning; check on the now empty file
  // then exits 1.
  EXPECT_THAT(last.Out, HasSubstr("no engineer is left: stations stay locked and nobody can unlock them"));
  const ToolRun empty = OnFile({"check"});
  EXPECT_EQ(empty.Status, 1);
  EXPECT_EQ(empty.Out, Path() + " names no engineer: the station is locked and nobody can unlock it\n");
}

TEST_F(AccessTool, CreatesTheFolderOfTheFileOpenToTheStationsWhateverTheUmask) {
  const std::string nested = folder.File("quendrix/engineers");
  const ToolRun added =
      Run({"--file", nested, "--password-stdin", "add", "anna"}, std::string(kPassword) + "\n", "umask 077; ");
  ASSERT_EQ(added.Status, 0) << added.Err;
  struct stat status {};
  ASSERT_EQ(::stat(folder.File("quendrix").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0755u);
  EXPECT_EQ(Run({"--file", nested, "check"}).Status, 0);
}

TEST_F(AccessTool, RefusesBadNamesPasswordsAndEngineersAndLeavesTheFileAlone) {
  ASSERT_EQ(Add("anna").Status, 0);
  const std::string before = folder.Read("engineers");
  struct Case {
    std::vector<std::string> Args;
    std::string Input;
    std::string Error;
  };
  // Each case exits 1 with its own message and no usage text. This differs from the command-line
  // errors in AWrongCommandLineGetsTheUsage, which exit 2.
  const Case cases[] = {
      {{"--password-stdin", "add", "a:b"}, "long enough\n", "the name holds ':'"},
      {{"--password-stdin", "add", ""}, "long enough\n", "the name is empty"},
      {{"--password-stdin", "add", "bob"}, "short\n", "the password is too short: it needs at least 8 characters"},
      {{"--password-stdin", "add", "bob"}, "\n", "the password is empty"},
      {{"--password-stdin", "add", "bob"}, "", "no password on standard input"},
      {{"add", "bob"}, "", "no terminal to ask for the password on"},
      {{"--password-stdin", "add", "anna"}, "long enough\n", "the engineer anna is in " + Path() + " already"},
      {{"--password-stdin", "passwd", "bob"}, "long enough\n", "no engineer bob in " + Path()},
      {{"remove", "bob"}, "", "no engineer bob in " + Path()},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.Args.back());
    const ToolRun run = OnFile(each.Args, each.Input);
    EXPECT_EQ(run.Status, 1);
    EXPECT_THAT(run.Err, HasSubstr(each.Error));
    EXPECT_THAT(run.Err, Not(HasSubstr("usage:")));
    EXPECT_EQ(folder.Read("engineers"), before);
  }
  EXPECT_EQ(FolderNames(), std::set<std::string>{"engineers"});
}

// The command on a terminal of its own, answered prompt by prompt as a person would answer.
class TerminalSession {
 public:
  // The argument vector is built before forkpty, so the child's argv points into strings that are
  // still alive. The child runs on a new pseudo-terminal and exits with 127 only if execv fails.
  // The parent keeps terminal_, the master side, to read prompts and type answers.
  explicit TerminalSession(const std::vector<std::string>& args) {
    std::vector<std::string> line = {testpaths::BinDir() + "/quendrix-access"};
    line.insert(line.end(), args.begin(), args.end());
    pid_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (std::string& arg : line) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~TerminalSession() {
    if (terminal_ >= 0) ::close(terminal_);
  }

  // Reads what the command shows until `text` appears after what was read before: false when
  // the command ends, or shows nothing for 20 s, first.
  bool WaitFor(const std::string& text) {
    while (Transcript.find(text, searched_) == std::string::npos) {
      if (!ReadMore()) return false;
    }
    // searched_ moves past each match, so waiting twice for the same prompt needs it to appear a
    // second time.
    searched_ = Transcript.find(text, searched_) + text.size();
    return true;
  }
  void Type(const std::string& keys) const {
    ASSERT_EQ(::write(terminal_, keys.data(), keys.size()), ssize_t(keys.size()));
  }
  // The exit status, once the command has ended and everything it showed is read.
  int Finish() {
    // Reading until ReadMore fails drains everything the command showed before waitpid, so
    // Transcript ends with the command's final message.
    while (ReadMore()) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Transcript;  // everything the terminal showed

 private:
  bool ReadMore() {
    pollfd ready{terminal_, POLLIN, 0};
    // Waits up to 20000 ms; a timeout or an error ends the wait with false.
    if (::poll(&ready, 1, 20000) != 1) return false;
    char buffer[256];
    const ssize_t got = ::read(terminal_, buffer, sizeof buffer);  // EIO once the command ended
    if (got <= 0) return false;
    Transcript.append(buffer, size_t(got));
    return true;
  }

  pid_t pid_ = -1;
  int terminal_ = -1;
  size_t searched_ = 0;
};

// The first session closes at the end of its block before the file is checked. The second shows
// that two differing answers exit 1 and leave the stored password unchanged.
TEST_F(AccessTool, AsksForThePasswordTwiceOnTheTerminalWithoutEcho) {
  {
    TerminalSession session({"--file", Path(), "add", "anna"});
    ASSERT_TRUE(session.WaitFor("Password for anna: ")) << session.Transcript;
    session.Type(std::string(kPassword) + "\n");
    ASSERT_TRUE(session.WaitFor("The same password again: ")) << session.Transcript;
    session.Type(std::string(kPassword) + "\n");
    EXPECT_EQ(session.Finish(), 0) << session.Transcript;
    EXPECT_THAT(session.Transcript, HasSubstr("added the engineer anna"));
    EXPECT_THAT(session.Transcript, Not(HasSubstr(kPassword))) << "echoed";
  }
  EXPECT_TRUE(CEngineerLock(Path()).Unlock("anna", kPassword));

  TerminalSession differing({"--file", Path(), "passwd", "anna"});
  ASSERT_TRUE(differing.WaitFor("Password for anna: ")) << differing.Transcript;
  differing.Type("a new password\n");
  ASSERT_TRUE(differing.WaitFor("The same password again: ")) << differing.Transcript;
  differing.Type("another password\n");
  EXPECT_EQ(differing.Finish(), 1);
  EXPECT_THAT(differing.Transcript, HasSubstr("the two passwords differ"));
  EXPECT_TRUE(CEngineerLock(Path()).Unlock("anna", kPassword)) << "the password stayed";
}

TEST_F(AccessTool, OnlyRootWritesTheFile) {
  // A folder anyone may write: the file could be made there, but not given to root.
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
  // setpriv runs the command as nobody, with no supplementary groups. The folder is 0777, so the
  // refusal comes from the tool itself and not from folder permissions.
  const ToolRun run = Run({"--file", Path(), "--password-stdin", "add", "anna"}, std::string(kPassword) + "\n",
                          "setpriv --reuid=nobody --regid=nogroup --clear-groups ");
  EXPECT_EQ(run.Status, 1);
  EXPECT_THAT(run.Err, HasSubstr("run quendrix-access as root (sudo)"));
  EXPECT_THAT(FolderNames(), IsEmpty()) << "no file, and no temporary file, is left";
}

TEST_F(AccessTool, AWrongCommandLineGetsTheUsage) {
  struct Case {
    std::vector<std::string> Args;
    const char* Error;
  };
  // Usage errors exit 2 and write "quendrix-access: ", the error and a usage line to standard
  // error. --help instead exits 0 with the usage on standard output.
  const Case cases[] = {
      {{}, "no command"},
      {{"grant", "anna"}, "unknown command grant"},
      {{"add"}, "wrong number of arguments for add"},
      {{"list", "anna"}, "wrong number of arguments for list"},
      {{"--file"}, "--file needs a value"},
      {{"--verbose", "list"}, "unknown option --verbose"},
      {{"--password-stdin", "remove", "anna"}, "--password-stdin does not go with remove"},
  };
  for (const Case& each : cases) {
    const ToolRun run = Run(each.Args);
    EXPECT_EQ(run.Status, 2) << each.Error;
    EXPECT_THAT(run.Err, StartsWith(std::string("quendrix-access: ") + each.Error + "\nusage: quendrix-access"));
  }
  const ToolRun help = Run({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_THAT(help.Out, StartsWith("usage: quendrix-access"));
}

TEST_F(AccessTool, CheckSaysWhyAStationWouldNotTrustTheFile) {
  const ToolRun missing = OnFile({"check"});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(missing.Out, Path() + " does not exist: the station has no lock\n");
  ASSERT_EQ(Add("anna").Status, 0);
  // Mode 0664 adds group write, which check refuses. The next add writes the file again with its
  // usual mode, so check passes once more.
  ASSERT_EQ(::chmod(Path().c_str(), 0664), 0);
  const ToolRun writable = OnFile({"check"});
  EXPECT_EQ(writable.Status, 1);
  EXPECT_EQ(writable.Out, Path() + " is writable by its group: the station stays locked and nobody can unlock it\n");
  ASSERT_EQ(Add("bob").Status, 0);
  EXPECT_EQ(OnFile({"check"}).Status, 0) << "a change writes the file as a station trusts it again";
}

TEST_F(AccessTool, AMalformedFileIsReportedAndNeverRewritten) {
  // The second line has no ':'. Both a read-only list and a remove stop at it with status 1, and
  // neither repeats the hash text from the first line.
  folder.Write("engineers", "anna:$argon2id$h1\nbob\n");
  const std::string before = folder.Read("engineers");
  for (const auto& args : std::vector<std::vector<std::string>>{{"list"}, {"remove", "anna"}}) {
    const ToolRun run = OnFile(args);
    EXPECT_EQ(run.Status, 1);
    EXPECT_THAT(run.Err, HasSubstr(Path() + ": line 2: no ':'"));
    EXPECT_THAT(run.Err, Not(HasSubstr("$h1")));
  }
  EXPECT_EQ(folder.Read("engineers"), before);
}

}  // namespace
