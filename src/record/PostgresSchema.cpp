#include "record/PostgresSchema.h"

#include <algorithm>
#include <iterator>

#include "record/PostgresQuery.h"
#include "record/PostgresTransaction.h"
#include "record/RecordTypes.h"
#include "record/ValueForm.h"
#include "items/RangeRules.h"
#include "text/TextCodec.h"

namespace record::postgresschema {
namespace {

// Holds off a second station's migration until the first one's transaction has ended.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(5850054419613631570)";

// Steps are never edited once released: a database at version N was made by steps 1..N as
// they stand here. Times are ISO texts (see UtcTime.h), as in the file record.
constexpr const char* kSteps[] = {
    // 1: jobs, their values, the counters per station (see the file record for `counted`
    // and `reset_after`) and the line's identity pool: a range per item with its next
    // position, the values failed or stopped jobs gave back, and the values stations hold
    // for a job about to begin. One station's jobs are listed through jobs_by_station.
    R"sql(
      CREATE TABLE jobs(
        id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
        station text NOT NULL,
        kind text NOT NULL CHECK(kind IN ('write', 'read')),
        started text NOT NULL,
        finished text,
        result text CHECK(result IN ('pass', 'fail', 'aborted', 'interrupted')),
        elapsed_ms bigint,
        detail text NOT NULL DEFAULT '',
        recovered boolean NOT NULL DEFAULT false,
        counted boolean NOT NULL DEFAULT false);
      CREATE TABLE job_values(
        job bigint NOT NULL REFERENCES jobs(id),
        item text NOT NULL CHECK(item IN ('sn', 'wifi_mac', 'bt_mac', 'lan_mac', 'imei')),
        value text NOT NULL,
        source text NOT NULL CHECK(source IN ('input', 'auto', 'file')),
        state text NOT NULL CHECK(state IN ('reserved', 'written')),
        note text NOT NULL DEFAULT '' CHECK(note IN ('', 'rewrite', 'rework')),
        pooled boolean NOT NULL DEFAULT false,
        PRIMARY KEY(job, item));
      CREATE INDEX job_values_by_value ON job_values(value, item);
      CREATE INDEX jobs_without_result ON jobs(station, id) WHERE result IS NULL;
      CREATE INDEX jobs_by_station ON jobs(station, id);
      CREATE TABLE counters(
        station text PRIMARY KEY,
        passed bigint NOT NULL DEFAULT 0,
        failed bigint NOT NULL DEFAULT 0,
        total bigint NOT NULL DEFAULT 0,
        reset_after bigint NOT NULL DEFAULT 0);
      CREATE TABLE pool(
        item text PRIMARY KEY CHECK(item IN ('sn', 'wifi_mac', 'bt_mac', 'lan_mac', 'imei')),
        start_value text NOT NULL,
        end_value text NOT NULL,
        size bigint NOT NULL CHECK(size >= 1),
        next_pos bigint NOT NULL DEFAULT 0 CHECK(next_pos >= 0 AND next_pos <= size));
      CREATE TABLE pool_returned(
        id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
        item text NOT NULL REFERENCES pool(item),
        value text NOT NULL,
        returned text NOT NULL,
        UNIQUE(item, value));
      CREATE TABLE pool_held(
        item text NOT NULL REFERENCES pool(item),
        value text NOT NULL,
        station text NOT NULL,
        taken text NOT NULL,
        PRIMARY KEY(item, value));
      CREATE INDEX pool_held_by_station ON pool_held(station);
    )sql",
    // 2: the issued values, one row per item and value, so that the database itself refuses
    // a value to a second holding job (filled after the stored values are rewritten in
    // their normal form; a passed holder wins, then the newest); and the stations by name,
    // each with the number its session's advisory lock is taken on.
    R"sql(
      CREATE TABLE issued(
        item text NOT NULL CHECK(item IN ('sn', 'wifi_mac', 'bt_mac', 'lan_mac', 'imei')),
        value text NOT NULL,
        job bigint NOT NULL REFERENCES jobs(id),
        PRIMARY KEY(item, value));
      CREATE INDEX issued_by_job ON issued(job);
      INSERT INTO issued(item, value, job)
        SELECT DISTINCT ON (v.item, v.value) v.item, v.value, v.job FROM job_values v JOIN jobs j ON j.id = v.job
        WHERE j.kind = 'write' AND (j.result IS NULL OR j.result IN ('pass', 'interrupted'))
        ORDER BY v.item, v.value, j.result IS NOT DISTINCT FROM 'pass' DESC, j.id DESC;
      CREATE TABLE stations(
        name text PRIMARY KEY,
        lock_key integer GENERATED ALWAYS AS IDENTITY UNIQUE);
      INSERT INTO stations(name) SELECT station FROM jobs UNION SELECT station FROM pool_held;
    )sql",
};

// Values stored before the record had one normal form for every item are rewritten in it
// once, before the step that needs them compared in that form.
bool RewriteNormalForms(pg_conn* connection, std::string& error) {
  CPostgresQuery read(connection, "SELECT job, item, value FROM job_values");
  if (!read.Ok()) {
    error = read.Error();
    return false;
  }
  for (int row = 0; row < read.Rows(); ++row) {
    const auto item = ItemFromKey(read.Text(row, 1));
    if (!item) continue;
    const std::string normal = NormalValue(*item, read.Text(row, 2));
    if (normal == read.Text(row, 2)) continue;
    CPostgresQuery update(connection, "UPDATE job_values SET value = $3 WHERE job = $1 AND item = $2",
                          {read.Text(row, 0), read.Text(row, 1), normal});
    if (!update.Ok()) {
      error = update.Error();
      return false;
    }
  }
  return true;
}

// The pool's values given back or held, in the normal form too: a take compares them with
// the issued values.
bool RewritePoolValues(pg_conn* connection, const char* table, std::string& error) {
  CPostgresQuery read(connection, std::string("SELECT item, value FROM ") + table);
  if (!read.Ok()) {
    error = read.Error();
    return false;
  }
  for (int row = 0; row < read.Rows(); ++row) {
    const auto item = ItemFromKey(read.Text(row, 0));
    if (!item || NormalValue(*item, read.Text(row, 1)) == read.Text(row, 1)) continue;
    // A value whose normal form is there already is the same value twice: one is enough.
    CPostgresQuery update(connection,
                          std::string("UPDATE ") + table + " SET value = $3 WHERE item = $1 AND value = $2 AND NOT "
                          "EXISTS(SELECT 1 FROM " + table + " WHERE item = $1 AND value = $3)",
                          {read.Text(row, 0), read.Text(row, 1), NormalValue(*item, read.Text(row, 1))});
    CPostgresQuery drop(connection, std::string("DELETE FROM ") + table + " WHERE item = $1 AND value = $2",
                        {read.Text(row, 0), read.Text(row, 1)});
    if (!update.Ok() || !drop.Ok()) {
      error = update.Ok() ? drop.Error() : update.Error();
      return false;
    }
  }
  return true;
}

// An IMEI range set with 15 digits was counted digit by digit, check digit included; it
// counts its 14-digit bodies now. The next position moves to the body at or after the old
// one, so no body below it is handed out again (the issued values guard them anyway).
bool RecountImeiRange(pg_conn* connection, std::string& error) {
  CPostgresQuery read(connection, "SELECT start_value, end_value, next_pos FROM pool WHERE item = 'imei'");
  if (!read.Ok() || read.Rows() == 0) {
    error = read.Error();
    return read.Ok();
  }
  const std::u16string start = text::FromUtf8(read.Text(0, 0));
  if (start.size() != 15) return true;
  const auto size = RangeCount(RangeShape(ItemForm::Imei), start, text::FromUtf8(read.Text(0, 1)));
  if (!size) {
    error = "the pool's IMEI range " + read.Text(0, 0) + " to " + read.Text(0, 1) + " cannot be counted by its bodies";
    return false;
  }
  const int64_t next = std::min<int64_t>(*size, (read.Int(0, 2) + 9) / 10);
  CPostgresQuery update(connection, "UPDATE pool SET size = $1, next_pos = $2 WHERE item = 'imei'",
                        {std::to_string(*size), std::to_string(next)});
  if (!update.Ok()) error = update.Error();
  return update.Ok();
}

// What runs before a step's SQL, in the same transaction; none for most steps.
bool BeforeStep(pg_conn* connection, int version, std::string& error) {
  return version != 2 || (RewriteNormalForms(connection, error) && RewritePoolValues(connection, "pool_held", error) &&
                          RewritePoolValues(connection, "pool_returned", error) && RecountImeiRange(connection, error));
}

}  // namespace

int LatestVersion() { return static_cast<int>(std::size(kSteps)); }

bool ReadVersion(pg_conn* connection, int& version, std::string& error) {
  CPostgresQuery exists(connection, "SELECT to_regclass('record_schema') IS NOT NULL");
  if (!exists.Ok()) {
    error = exists.Error();
    return false;
  }
  version = 0;
  if (!exists.Bool(0, 0)) return true;
  CPostgresQuery read(connection, "SELECT coalesce(max(version), 0) FROM record_schema");
  if (!read.Ok()) {
    error = read.Error();
    return false;
  }
  version = static_cast<int>(read.Int(0, 0));
  return true;
}

bool Migrate(pg_conn* connection, bool& newer, int& found, std::string& error) {
  newer = false;
  // Up to date, the usual case: nothing to create, so a station needs no right to create.
  if (!ReadVersion(connection, found, error)) return false;
  if (found == LatestVersion()) return true;
  CPostgresTransaction transaction(connection);
  if (!transaction.Begun()) {
    error = transaction.Error();
    return false;
  }
  const auto run = [&](const std::string& sql, const PgParams& params = {}) {
    CPostgresQuery query(connection, sql, params);
    if (!query.Ok()) error = query.Error();
    return query.Ok();
  };
  if (!run(kMigrationLock) ||
      !run("CREATE TABLE IF NOT EXISTS record_schema(one boolean PRIMARY KEY DEFAULT true CHECK(one), "
           "version integer NOT NULL)") ||
      !ReadVersion(connection, found, error)) {
    return false;
  }
  if (found > LatestVersion()) {
    newer = true;
    return false;
  }
  for (int version = found + 1; version <= LatestVersion(); ++version) {
    if (!BeforeStep(connection, version, error) || !run(kSteps[version - 1])) {
      error = "schema step " + std::to_string(version) + " failed: " + error;
      return false;
    }
  }
  if (found < LatestVersion() &&
      !run("INSERT INTO record_schema(version) VALUES($1) ON CONFLICT(one) DO UPDATE SET version = excluded.version",
           {std::to_string(LatestVersion())})) {
    return false;
  }
  if (!transaction.Commit()) {
    error = transaction.Error();
    return false;
  }
  return true;
}

}  // namespace record::postgresschema
