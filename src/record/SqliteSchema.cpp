#include "record/SqliteSchema.h"

#include <sqlite3.h>

#include <iterator>

#include "record/SqliteStatement.h"
#include "record/SqliteTransaction.h"

namespace record::sqliteschema {
namespace {

// Steps are never edited once released: a file at version N was made by steps 1..N as they
// stand here.
constexpr const char* kSteps[] = {
    // 1: jobs and their values. The value index serves the issued lookup, the recovery match
    // and the search; the partial index finds the jobs a crash left without a result.
    R"sql(
      CREATE TABLE jobs(
        id INTEGER PRIMARY KEY,
        station TEXT NOT NULL,
        kind TEXT NOT NULL CHECK(kind IN ('write', 'read')),
        started TEXT NOT NULL,
        finished TEXT,
        result TEXT CHECK(result IN ('pass', 'fail', 'aborted', 'interrupted')),
        elapsed_ms INTEGER,
        detail TEXT NOT NULL DEFAULT '',
        recovered INTEGER NOT NULL DEFAULT 0);
      CREATE TABLE job_values(
        job INTEGER NOT NULL REFERENCES jobs(id),
        item TEXT NOT NULL CHECK(item IN ('sn', 'wifi_mac', 'bt_mac', 'lan_mac', 'imei')),
        value TEXT NOT NULL,
        source TEXT NOT NULL CHECK(source IN ('input', 'auto', 'file')),
        state TEXT NOT NULL CHECK(state IN ('reserved', 'written')),
        note TEXT NOT NULL DEFAULT '' CHECK(note IN ('', 'rewrite', 'rework')),
        PRIMARY KEY(job, item)) WITHOUT ROWID;
      CREATE INDEX job_values_by_value ON job_values(value, item);
      CREATE INDEX jobs_without_result ON jobs(id) WHERE result IS NULL;
    )sql",
    // 2: the main window's counters, kept per station. A job is counted once per counting
    // period: `counted` says it was, `reset_after` (the newest job at the reset) says whether
    // that was before the last reset.
    R"sql(
      ALTER TABLE jobs ADD COLUMN counted INTEGER NOT NULL DEFAULT 0;
      CREATE TABLE counters(
        station TEXT PRIMARY KEY,
        passed INTEGER NOT NULL DEFAULT 0,
        failed INTEGER NOT NULL DEFAULT 0,
        total INTEGER NOT NULL DEFAULT 0,
        reset_after INTEGER NOT NULL DEFAULT 0);
    )sql",
};

std::string ErrorText(sqlite3* db, int version) {
  return "schema step " + std::to_string(version) + " failed: " + sqlite3_errmsg(db);
}

bool RunStep(sqlite3* db, int version, std::string& error) {
  CSqliteTransaction transaction(db);
  const std::string stamp = "PRAGMA user_version = " + std::to_string(version) + ";" +
                            "PRAGMA application_id = " + std::to_string(kApplicationId) + ";";
  if (!transaction.Begun() || sqlite3_exec(db, kSteps[version - 1], nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, stamp.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK || !transaction.Commit()) {
    error = ErrorText(db, version);
    return false;
  }
  return true;
}

}  // namespace

int LatestVersion() { return static_cast<int>(std::size(kSteps)); }

bool ReadIdentity(sqlite3* db, FileIdentity& identity) {
  CSqliteStatement version(db, "PRAGMA user_version");
  if (!version.Next()) return false;
  identity.Version = static_cast<int>(version.Int(0));
  CSqliteStatement application(db, "PRAGMA application_id");
  if (!application.Next()) return false;
  identity.ApplicationId = static_cast<int32_t>(application.Int(0));
  CSqliteStatement tables(db, "SELECT count(*) FROM sqlite_schema");
  if (!tables.Next()) return false;
  identity.HasTables = tables.Int(0) > 0;
  return true;
}

bool Migrate(sqlite3* db, int fromVersion, std::string& error) {
  for (int version = fromVersion + 1; version <= LatestVersion(); ++version) {
    if (!RunStep(db, version, error)) return false;
  }
  return true;
}

}  // namespace record::sqliteschema
