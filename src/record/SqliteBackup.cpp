#include "record/SqliteBackup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "record/NewFile.h"
#include "record/SqliteCheck.h"
#include "record/SqliteReadOnlyFile.h"
#include "record/SqliteRecord.h"
#include "record/SqliteSchema.h"
#include "record/SqliteStatement.h"
#include "record/StationLock.h"
#include "record/UtcTime.h"
#include "sys/Descriptor.h"

namespace record::sqlitebackup {
namespace {

namespace fs = std::filesystem;

// As long as a station's job waits for a reading tool: a reader may hold the record briefly.
constexpr int kBusyTimeoutMs = 5000;

using Connection = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

std::string ErrorOf(sqlite3* db) { return db ? sqlite3_errmsg(db) : "no memory"; }

// A record file read as the reading tool reads one (see CSqliteReadOnlyFile).
class ReadingRecord {
 public:
  bool Open(const std::string& path, std::string& error) {
    if (!file_.Prepare(path, error)) return false;
    sqlite3* db = nullptr;
    const int status = sqlite3_open_v2(file_.Uri().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    db_.reset(db);
    if (status != SQLITE_OK) return error = "cannot open " + path + ": " + ErrorOf(db), false;
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return true;
  }
  sqlite3* Db() const { return db_.get(); }

 private:
  CSqliteReadOnlyFile file_;  // outlives the connection, declared first
  Connection db_{nullptr, sqlite3_close};
};

bool OpenWriting(const std::string& path, Connection& db, std::string& error) {
  sqlite3* opened = nullptr;
  const int status = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr);
  db.reset(opened);
  if (status != SQLITE_OK) return error = "cannot open " + path + ": " + ErrorOf(opened), false;
  sqlite3_busy_timeout(opened, kBusyTimeoutMs);
  return true;
}

bool PragmaSays(sqlite3* db, const char* sql, std::string_view expected) {
  CSqliteStatement pragma(db, sql);
  return pragma.Next() && pragma.Text(0) == expected;
}

// Every page of `from` into `to`, in one step: one read transaction sees the record whole.
bool CopyPages(sqlite3* from, sqlite3* to, std::string& error) {
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (!backup) return error = ErrorOf(to), false;
  const int stepped = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  if (stepped == SQLITE_DONE && finished == SQLITE_OK) return true;
  error = finished != SQLITE_OK ? ErrorOf(to) : sqlite3_errstr(stepped);
  return false;
}

// Why the open file `db` cannot stand for a record (`name` in the words): not one, from a
// newer program, damaged. Empty when it can.
std::string RecordProblem(sqlite3* db, const std::string& name) {
  sqliteschema::FileIdentity identity;
  if (!sqliteschema::ReadIdentity(db, identity)) {
    return name + " is not a production record or is damaged: " + ErrorOf(db);
  }
  if (auto problem = sqliteschema::IdentityProblem(identity, name, {.Older = true}); !problem.empty()) return problem;
  std::vector<std::string> problems;
  if (!sqlitecheck::CheckPages(db, problems)) return "cannot check " + name + ": " + ErrorOf(db);
  // The comparisons of the guarding indexes need the latest tables.
  if (problems.empty() && identity.Version == sqliteschema::LatestVersion() &&
      !sqlitecheck::Check(db, CheckDepth::Quick, problems)) {
    return "cannot check " + name + ": " + ErrorOf(db);
  }
  return problems.empty() ? std::string() : name + " is damaged: " + problems.front();
}

bool CountJobs(sqlite3* db, int64_t& jobs) {
  CSqliteStatement count(db, "SELECT count(*) FROM jobs");
  if (!count.Next()) return false;
  jobs = count.Int(0);
  return true;
}

enum class Damage { Refused, Kept };

// A new file beside `to`, removed with everything SQLite made beside it unless Keep()
// was called.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& to) : path_(to + ".partial-" + std::to_string(getpid())) {}
  ~TemporaryFile() {
    if (!created_) return;
    for (const char* suffix : {"", "-journal"}) unlink((path_ + suffix).c_str());
  }
  bool Create(std::string& error) {
    bool exists = false;
    created_ = CreateNewFile(path_, error, exists);
    return created_;
  }
  const std::string& Path() const { return path_; }
  // Gives the file the name `to`, which must still be free.
  bool MoveTo(const std::string& to, std::string& error) {
    if (renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
      return error = "cannot name the copy " + to + ": " + strerror(errno), false;
    }
    created_ = false;
    return true;
  }

 private:
  const std::string path_;
  bool created_ = false;
};

// Copies the record `from` into the new file `to` (see Backup); with Damage::Kept a copy of
// a damaged record is made all the same, as far as SQLite can read it.
bool CopyToNewFile(const std::string& from, const std::string& to, Damage damage, Copied& copied, std::string& error) {
  std::error_code ignored;
  if (fs::exists(fs::symlink_status(to, ignored)))
    return error = to + " already exists: a backup replaces no file", false;
  ReadingRecord record;
  if (!record.Open(from, error)) return false;
  TemporaryFile temporary(to);
  Connection copy(nullptr, sqlite3_close);
  if (!temporary.Create(error) || !OpenWriting(temporary.Path(), copy, error)) return false;
  if (!CopyPages(record.Db(), copy.get(), error)) return error = "cannot copy " + from + ": " + error, false;
  // The pages came with the record's mark of WAL mode.
  if (!PragmaSays(copy.get(), "PRAGMA journal_mode = DELETE", "delete")) {
    return error = "cannot set up the copy of " + from + ": " + ErrorOf(copy.get()), false;
  }
  if (damage == Damage::Refused) {
    if (error = RecordProblem(copy.get(), from); !error.empty()) return false;
    if (!CountJobs(copy.get(), copied.Jobs))
      return error = "cannot count the jobs of " + from + ": " + ErrorOf(copy.get()), false;
  }
  copy.reset();
  return temporary.MoveTo(to, error);
}

// "20261213T101500Z": a time in a file name, without the characters some tools mind.
std::string FileStamp() {
  std::string stamp = utctime::FormatIso(utctime::NowMs());
  stamp.erase(stamp.find('.'), 4);
  std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
  return stamp;
}

bool CheckBackup(const std::string& backup, const std::string& record, std::string& error) {
  std::error_code ignored;
  if (!fs::exists(backup, ignored)) return error = "there is no backup " + backup, false;
  if (fs::equivalent(backup, record, ignored)) return error = backup + " is the record itself", false;
  ReadingRecord reading;
  if (!reading.Open(backup, error)) return false;
  error = RecordProblem(reading.Db(), backup);
  return error.empty();
}

// The backup's pages into the record file itself. The record's log is emptied first and the
// file taken out of WAL mode: a log left behind (one SQLite cannot delete) would otherwise be
// read over the restored pages.
bool CopyIntoRecord(const std::string& backup, const std::string& record, std::string& error) {
  ReadingRecord from;
  Connection into(nullptr, sqlite3_close);
  if (!from.Open(backup, error) || !OpenWriting(record, into, error)) return false;
  CSqliteStatement checkpoint(into.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
  if (!checkpoint.Run() || !PragmaSays(into.get(), "PRAGMA journal_mode = DELETE", "delete")) {
    return error = "cannot prepare the production record " + record + ": " + ErrorOf(into.get()), false;
  }
  if (!CopyPages(from.Db(), into.get(), error))
    return error = "cannot copy " + backup + " into " + record + ": " + error, false;
  return true;
}

}  // namespace

bool Backup(const std::string& record, const std::string& copy, Copied& copied, std::string& error) {
  return CopyToNewFile(record, copy, Damage::Refused, copied, error);
}

bool Restore(const std::string& backup, const std::string& record, Copied& restored, std::string& error) {
  if (!CheckBackup(backup, record, error)) return false;
  bool exists = false;
  if (!CreateNewFile(record, error, exists) && !exists) return false;
  {
    const auto lock = TryStationLock(record);
    if (!lock) return error = lock.error().Message, false;
    const sys::Descriptor lockedFile(lock->File);
    if (!lock->Locked) {
      return error = "a Quendrix station uses the production record " + record + ": close it before restoring", false;
    }
    std::error_code ignored;
    if (fs::file_size(record, ignored) > 0) {
      const std::string kept = record + ".before-restore-" + FileStamp();
      Copied unused;
      if (!CopyToNewFile(record, kept, Damage::Kept, unused, error)) {
        return error = "cannot keep the production record as it is: " + error, false;
      }
      restored.Kept = kept;
    }
    if (!CopyIntoRecord(backup, record, error)) return false;
  }
  const std::string notOpen = "the backup is in place, but the record does not open: ";
  auto opened = CSqliteRecord::Open(record, "", OpenMode::ReadWrite);
  if (!opened.Record) return error = notOpen + opened.Error, false;
  const auto summary = opened.Record->ReadSummary();
  if (!summary) return error = notOpen + summary.error().Message, false;
  restored.Jobs = summary->Jobs;
  return true;
}

}  // namespace record::sqlitebackup
