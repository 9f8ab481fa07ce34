#include "record/SqliteSchema.h"

#include <sqlite3.h>

#include <iterator>
#include <vector>

#include "record/RecordTypes.h"
#include "record/SqliteStatement.h"
#include "record/SqliteTransaction.h"
#include "record/ValueForm.h"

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
    // 3: the issued values, one row per item and value: the database itself refuses a value
    // to a second holding job. Filled after the stored values are rewritten in their normal
    // form (see RewriteNormalForms); where an older program left a value with two holders,
    // a passed holder wins over an interrupted or running one, then the newest.
    R"sql(
      CREATE TABLE issued(
        item TEXT NOT NULL CHECK(item IN ('sn', 'wifi_mac', 'bt_mac', 'lan_mac', 'imei')),
        value TEXT NOT NULL,
        job INTEGER NOT NULL REFERENCES jobs(id),
        PRIMARY KEY(item, value)) WITHOUT ROWID;
      CREATE INDEX issued_by_job ON issued(job);
      INSERT OR IGNORE INTO issued(item, value, job)
        SELECT v.item, v.value, v.job FROM job_values v JOIN jobs j ON j.id = v.job
        WHERE j.kind = 'write' AND (j.result IS NULL OR j.result IN ('pass', 'interrupted'))
        ORDER BY j.result IS 'pass' DESC, j.id DESC;
    )sql",
    // 4: the audit trail: who did what at a station, a hash chain per station (see AuditChain.h).
    // The head row keeps each station's count and newest hash, so that rows removed from the
    // end show too; (station, seq) is unique, so two writers can never fork a chain.
    R"sql(
      CREATE TABLE audit(
        id INTEGER PRIMARY KEY,
        station TEXT NOT NULL,
        seq INTEGER NOT NULL,
        at TEXT NOT NULL,
        kind TEXT NOT NULL,
        operator TEXT NOT NULL DEFAULT '',
        engineer TEXT NOT NULL DEFAULT '',
        field TEXT NOT NULL DEFAULT '',
        old_value TEXT NOT NULL DEFAULT '',
        new_value TEXT NOT NULL DEFAULT '',
        detail TEXT NOT NULL DEFAULT '',
        prev_hash TEXT NOT NULL,
        hash TEXT NOT NULL,
        UNIQUE(station, seq));
      CREATE TABLE audit_heads(
        station TEXT PRIMARY KEY,
        count INTEGER NOT NULL DEFAULT 0,
        last_hash TEXT NOT NULL DEFAULT '');
    )sql",
    // 5: who was signed in at the station when each job began; jobs from before have nobody.
    R"sql(
      ALTER TABLE jobs ADD COLUMN operator TEXT NOT NULL DEFAULT '';
    )sql",
    // 6: labels: one per write job that passed while the station printed labels, made pending
    // with the job's result; the partial index lists what is still to print, oldest first.
    R"sql(
      CREATE TABLE labels(
        id INTEGER PRIMARY KEY,
        job INTEGER NOT NULL UNIQUE REFERENCES jobs(id),
        state TEXT NOT NULL CHECK(state IN ('pending', 'printed', 'failed', 'reprinted')),
        attempts INTEGER NOT NULL DEFAULT 0,
        detail TEXT NOT NULL DEFAULT '',
        changed TEXT NOT NULL);
      CREATE INDEX labels_pending ON labels(id) WHERE state = 'pending';
    )sql",
    // 7: the outbox: a write job's report to each endpoint its station reports to, made
    // pending with the job's final result. The partial indexes find what is pending for an
    // endpoint in job order, and the few that failed.
    R"sql(
      CREATE TABLE reports(
        job INTEGER NOT NULL REFERENCES jobs(id),
        endpoint TEXT NOT NULL,
        schema_version INTEGER NOT NULL DEFAULT 1,
        state TEXT NOT NULL CHECK(state IN ('pending', 'delivered', 'failed')),
        attempts INTEGER NOT NULL DEFAULT 0,
        answer TEXT NOT NULL DEFAULT '',
        next_attempt TEXT NOT NULL DEFAULT '',
        changed TEXT NOT NULL,
        PRIMARY KEY(job, endpoint)) WITHOUT ROWID;
      CREATE INDEX reports_pending ON reports(endpoint, job) WHERE state = 'pending';
      CREATE INDEX reports_failed ON reports(endpoint) WHERE state = 'failed';
    )sql",
};

// Values stored before the record had one normal form for every item are rewritten in it
// once, before the step that needs them compared in that form.
bool RewriteNormalForms(sqlite3* db) {
  CSqliteStatement read(db, "SELECT job, item, value FROM job_values");
  struct Change {
    int64_t Job;
    std::string Item, Value;
  };
  std::vector<Change> changes;
  while (read.Next()) {
    const auto item = ItemFromKey(read.Text(1));
    if (!item) continue;
    std::string normal = NormalValue(*item, read.Text(2));
    if (normal != read.Text(2)) changes.push_back({read.Int(0), read.Text(1), std::move(normal)});
  }
  if (read.Failed()) return false;
  for (const Change& change : changes) {
    CSqliteStatement update(db, "UPDATE job_values SET value = ?3 WHERE job = ?1 AND item = ?2");
    if (!update.Bind(1, change.Job).Bind(2, change.Item).Bind(3, change.Value).Run()) return false;
  }
  return true;
}

// What runs before a step's SQL, in the same transaction; none for most steps.
bool BeforeStep(sqlite3* db, int version) { return version != 3 || RewriteNormalForms(db); }

std::string ErrorText(sqlite3* db, int version) {
  return "schema step " + std::to_string(version) + " failed: " + sqlite3_errmsg(db);
}

bool RunStep(sqlite3* db, int version, std::string& error) {
  CSqliteTransaction transaction(db);
  const std::string stamp = "PRAGMA user_version = " + std::to_string(version) + ";" +
                            "PRAGMA application_id = " + std::to_string(kApplicationId) + ";";
  if (!transaction.Begun() || !BeforeStep(db, version) ||
      sqlite3_exec(db, kSteps[version - 1], nullptr, nullptr, nullptr) != SQLITE_OK ||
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

std::string IdentityProblem(const FileIdentity& identity, const std::string& path, Accepting accepting) {
  const bool empty = identity.Version == 0 && identity.ApplicationId == 0 && !identity.HasTables;
  if (empty) return accepting.Empty ? std::string() : path + " is empty: no station has written to it yet";
  if (identity.ApplicationId != kApplicationId) return path + " is not a production record";
  const std::string versions = " (record version " + std::to_string(identity.Version) + ", this program knows up to " +
                               std::to_string(LatestVersion()) + ")";
  if (identity.Version > LatestVersion()) {
    return "the production record " + path + " was written by a newer Quendrix" + versions;
  }
  if (identity.Version < LatestVersion() && !accepting.Older) {
    return "the production record " + path + " is from an older Quendrix" + versions +
           "; start Quendrix once to bring it up to date";
  }
  return {};
}

bool Migrate(sqlite3* db, int fromVersion, std::string& error) {
  for (int version = fromVersion + 1; version <= LatestVersion(); ++version) {
    if (!RunStep(db, version, error)) return false;
  }
  return true;
}

}  // namespace record::sqliteschema
