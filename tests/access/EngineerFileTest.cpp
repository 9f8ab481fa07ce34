/*
 * Checks when the engineer file reader trusts a file by writing real files in a temporary folder
 * and reading them back with ReadEngineerFile. SetUp refuses to run unless the effective user is
 * root, because each case starts from a root-owned file and then changes its mode, owner or type,
 * or its folder. Each result is checked on three fields: Trust; Message, which names the path and
 * the reason; and Engineers, which holds parsed names only when the file is trusted. A missing
 * file, a malformed line and an empty file each have their own test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "access/EngineerFile.h"
#include "support/TempDir.h"

namespace {

using namespace lock;
using ::testing::HasSubstr;

constexpr char kTwoEngineers[] = "anna:$argon2id$h1\nbob:$argon2id$h2\n";

// Looks up the uid of the nobody account so a case can give the file or its folder to a user other
// than root. When the account is absent, a fixed uid is used instead.
uid_t Nobody() {
  const passwd* entry = ::getpwnam("nobody");
  return entry ? entry->pw_uid : 65534;
}

// Cuts the path at its last '/', so "/tmp/x/engineers" gives "/tmp/x". A path without '/' comes
// back whole, because rfind yields npos and substr then keeps everything.
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The tests run as root, in CI as well: a file they write is root's.
class EngineerFileTrust : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::geteuid(), 0u) << "the trust of a root-owned file needs root to test"; }

  // Sets the mode with chmod after writing, so each case starts from an exact mode that the
  // process umask cannot alter.
  std::string Write(const std::string& text, mode_t mode) const {
    folder.Write("engineers", text);
    EXPECT_EQ(::chmod(Path().c_str(), mode), 0);
    return Path();
  }
  std::string Path() const { return folder.File("engineers"); }

  TempDir folder;
};

TEST_F(EngineerFileTrust, TrustsOnlyRootsRegularFileThatOnlyRootMayWrite) {
  struct Case {
    const char* What;
    std::function<void(const std::string& path)> Prepare;  // after writing kTwoEngineers, mode 0640
    FileTrust Trust;
    const char* Message;
  };
  const Case cases[] = {
      {"root 0640", [](const std::string&) {}, FileTrust::Trusted, "is trusted"},
      {"root 0600", [](const std::string& path) { ::chmod(path.c_str(), 0600); }, FileTrust::Trusted, "is trusted"},
      {"root 0644", [](const std::string& path) { ::chmod(path.c_str(), 0644); }, FileTrust::Trusted, "is trusted"},
      {"group-writable", [](const std::string& path) { ::chmod(path.c_str(), 0660); }, FileTrust::Untrusted,
       "is writable by its group"},
      {"writable by others", [](const std::string& path) { ::chmod(path.c_str(), 0642); }, FileTrust::Untrusted,
       "is writable by others"},
      {"owned by nobody", [](const std::string& path) { ASSERT_EQ(::chown(path.c_str(), Nobody(), 0), 0); },
       FileTrust::Untrusted, "is not owned by root"},
      {"a symbolic link to a trusted file",
       [](const std::string& path) {
         // The real file keeps its root owner and mode under the ".real" name, so the only thing
         // wrong with the path is that it is a link.
         ASSERT_EQ(::rename(path.c_str(), (path + ".real").c_str()), 0);
         ASSERT_EQ(::symlink((path + ".real").c_str(), path.c_str()), 0);
       },
       FileTrust::Untrusted, "is a symbolic link"},
      {"in a folder others may write", [](const std::string& path) { ::chmod(FolderOf(path).c_str(), 0777); },
       FileTrust::Untrusted, "is in a folder that others than root may change"},
      {"in a folder of nobody's",
       [](const std::string& path) { ASSERT_EQ(::chown(FolderOf(path).c_str(), Nobody(), 0), 0); },
       FileTrust::Untrusted, "is in a folder that others than root may change"},
      {"a folder",
       [](const std::string& path) {
         ::unlink(path.c_str());
         ::mkdir(path.c_str(), 0755);
       },
       FileTrust::Untrusted, "is not a regular file"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.What);
    // Earlier cases change the folder's mode or owner. Restoring root and 0700 before each case
    // keeps one case from leaking into the next.
    ASSERT_EQ(::chown(folder.Path().c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0700), 0);
    ::rmdir(Path().c_str());
    ::unlink(Path().c_str());
    ::unlink((Path() + ".real").c_str());
    // The rmdir and unlink calls above clear a directory, a link and its target left by earlier
    // cases. Each call simply fails on whatever is not there, and Write then creates a fresh root
    // file at 0640.
    Write(kTwoEngineers, 0640);
    each.Prepare(Path());
    const EngineerFile file = ReadEngineerFile(Path());
    EXPECT_EQ(file.Trust, each.Trust);
    // The message always starts with the path, a space and the reason, so the case's reason is
    // matched right after the path.
    EXPECT_THAT(file.Message, HasSubstr(Path() + " " + each.Message));
    if (each.Trust == FileTrust::Trusted) {
      EXPECT_EQ(file.Engineers.size(), 2u);
    } else {
      // An untrusted file yields no engineers at all, even though its text lists two valid ones.
      EXPECT_TRUE(file.Engineers.empty());
      EXPECT_THAT(file.Message, HasSubstr("the station stays locked and nobody can unlock it"));
    }
  }
}

TEST_F(EngineerFileTrust, AMissingFileMeansNoLock) {
  const EngineerFile file = ReadEngineerFile(Path());
  EXPECT_EQ(file.Trust, FileTrust::Missing);
  EXPECT_EQ(file.Message, Path() + " does not exist: the station has no lock");
}

TEST_F(EngineerFileTrust, AMissingFileInAFolderOthersMayChangeIsNoReasonToOpen) {
  // Whoever could delete the file would lift the lock.
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0775), 0);
  // Mode 0775 lets the folder's group change it, so even an absent file is reported as untrusted
  // rather than as no lock.
  const EngineerFile file = ReadEngineerFile(Path());
  EXPECT_EQ(file.Trust, FileTrust::Untrusted);
  EXPECT_THAT(file.Message, HasSubstr(Path() + " is in a folder that others than root may change: " + FolderOf(Path()) +
                                      ": the station stays locked"));
  // When the folder itself does not exist, the result is Missing, not Untrusted.
  const EngineerFile noFolder = ReadEngineerFile(folder.File("missing/engineers"));
  EXPECT_EQ(noFolder.Trust, FileTrust::Missing) << "a station without the folder has no lock";
}

TEST_F(EngineerFileTrust, AMalformedLineIsNeverSkipped) {
  Write("anna:$argon2id$h1\nbob\ncarl:$argon2id$h3\n", 0640);
  const EngineerFile file = ReadEngineerFile(Path());
  EXPECT_EQ(file.Trust, FileTrust::Untrusted);
  EXPECT_TRUE(file.Engineers.empty()) << "anna and carl unlock nothing while bob's line is broken";
  EXPECT_THAT(file.Message, HasSubstr(Path() + " is malformed at line 2: no ':'"));
}

TEST_F(EngineerFileTrust, AnEmptyTrustedFileLetsNobodyUnlockAndSaysSo) {
  Write("", 0640);
  const EngineerFile file = ReadEngineerFile(Path());
  // An empty file is still trusted, but it names nobody, so the station is locked with no way to
  // unlock it.
  EXPECT_EQ(file.Trust, FileTrust::Trusted);
  EXPECT_TRUE(file.Engineers.empty());
  EXPECT_EQ(file.Message, Path() + " names no engineer: the station is locked and nobody can unlock it");
}

}  // namespace
