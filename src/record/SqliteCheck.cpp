#include "record/SqliteCheck.h"

#include <sqlite3.h>

#include <cstdint>

#include "record/SqliteStatement.h"

namespace record::sqlitecheck {
namespace {

// An index compared with its table: the same rows must come out of a scan of either.
// `Columns` are all in the index, so the indexed scan reads the index alone; `TableScan`
// makes the other scan read the table itself.
struct IndexOfTable {
  const char* Index;
  const char* Table;
  const char* Columns;
  const char* Where;
  const char* TableScan;
};

constexpr IndexOfTable kGuardingIndexes[] = {
    // Finds who holds a value: an entry lost or altered here makes an issued value look free.
    {"job_values_by_value", "job_values", "value, item, job", "1",
     // A WITHOUT ROWID table is its primary key's b-tree.
     "INDEXED BY sqlite_autoindex_job_values_1"},
    // Finds the jobs a crash left without a result: one lost here would never be made
    // interrupted, and its reserved values would never count as issued.
    {"jobs_without_result", "jobs", "id", "result IS NULL", "NOT INDEXED"},
    // Finds what a job holds when its result gives values up.
    {"issued_by_job", "issued", "job, item, value", "1", "NOT INDEXED"},
};

// The table of issued values against the jobs' own values: each row a query returns is a
// problem, in words. The table is its own b-tree, so an altered entry shows only here.
constexpr const char* kIssuedChecks[] = {
    "SELECT i.item || ' ' || i.value || ' is issued to job ' || i.job || ', which never held it' "
    "FROM issued i WHERE NOT EXISTS(SELECT 1 FROM job_values v WHERE v.job = i.job AND v.item = i.item AND "
    "v.value = i.value) LIMIT 100",
    "SELECT v.item || ' ' || v.value || ' of job ' || v.job || ' is missing from the issued values' "
    "FROM job_values v JOIN jobs j ON j.id = v.job "
    "WHERE (j.result IS NULL OR j.result IN ('pass', 'interrupted')) AND "
    "NOT EXISTS(SELECT 1 FROM issued i WHERE i.item = v.item AND i.value = v.value) LIMIT 100",
};

constexpr const char kDigest[] = "quendrix_row_digest";

// FNV-1a of every argument's text with a separator, as a non-negative 32-bit number, so
// that sum() over 2^31 rows cannot overflow.
void RowDigest(sqlite3_context* context, int count, sqlite3_value** values) {
  uint32_t hash = 2166136261u;
  for (int i = 0; i < count; ++i) {
    // A number is hashed as it is, without the text conversion SQLite would allocate for.
    const bool number = sqlite3_value_type(values[i]) == SQLITE_INTEGER;
    const sqlite3_int64 integer = number ? sqlite3_value_int64(values[i]) : 0;
    const auto* bytes = number ? reinterpret_cast<const unsigned char*>(&integer) : sqlite3_value_text(values[i]);
    const int size = number ? static_cast<int>(sizeof integer) : sqlite3_value_bytes(values[i]);
    for (int at = 0; at < size; ++at) hash = (hash ^ bytes[at]) * 16777619u;
    hash = (hash ^ 0xFFu) * 16777619u;
  }
  sqlite3_result_int64(context, hash);
}

bool IsDamage(sqlite3* db) {
  const int code = sqlite3_errcode(db) & 0xFF;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// The count and digest of the rows one scan yields; false when the scan failed.
bool Scan(sqlite3* db, const IndexOfTable& index, const std::string& access, int64_t& rows, int64_t& digest) {
  CSqliteStatement scan(db, std::string("SELECT count(*), coalesce(sum(") + kDigest + "(" + index.Columns +
                                ")), 0) FROM " + index.Table + " " + access + " WHERE " + index.Where);
  if (!scan.Next()) return false;
  rows = scan.Int(0);
  digest = scan.Int(1);
  return true;
}

// False only when the comparison could not run for another reason than damage.
bool CompareIndex(sqlite3* db, const IndexOfTable& index, std::vector<std::string>& problems) {
  int64_t indexRows = 0, indexDigest = 0, tableRows = 0, tableDigest = 0;
  if (!Scan(db, index, std::string("INDEXED BY ") + index.Index, indexRows, indexDigest) ||
      !Scan(db, index, index.TableScan, tableRows, tableDigest)) {
    if (!IsDamage(db)) return false;
    problems.push_back(std::string("the ") + index.Table + " table or its index " + index.Index +
                       " cannot be read: " + sqlite3_errmsg(db));
    return true;
  }
  if (indexRows != tableRows || indexDigest != tableDigest) {
    problems.push_back(std::string("the index ") + index.Index + " does not match the " + index.Table + " table (" +
                       std::to_string(indexRows) + " entries for " + std::to_string(tableRows) + " rows" +
                       (indexRows == tableRows ? ", with other values" : "") + ")");
  }
  return true;
}

bool Quick(sqlite3* db, std::vector<std::string>& problems) {
  if (sqlite3_create_function_v2(db, kDigest, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                 RowDigest, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return false;
  }
  for (const auto& index : kGuardingIndexes) {
    if (!CompareIndex(db, index, problems)) return false;
  }
  for (const char* sql : kIssuedChecks) {
    CSqliteStatement check(db, sql);
    while (check.Next()) problems.push_back(check.Text(0));
    if (check.Failed() && !IsDamage(db)) return false;
    if (check.Failed()) problems.push_back(std::string("the issued values cannot be read: ") + sqlite3_errmsg(db));
  }
  return true;
}

// SQLite's own check of the pages: `pragma` is integrity_check or quick_check.
bool Pages(sqlite3* db, const char* pragma, std::vector<std::string>& problems) {
  CSqliteStatement check(db, std::string("PRAGMA ") + pragma);
  while (check.Next()) {
    if (check.Text(0) != "ok") problems.push_back(check.Text(0));
  }
  if (!check.Failed() && check.Prepared()) return true;
  if (!IsDamage(db)) return false;
  problems.push_back(std::string("the file cannot be read: ") + sqlite3_errmsg(db));
  return true;
}

}  // namespace

bool Check(sqlite3* db, CheckDepth depth, std::vector<std::string>& problems) {
  problems.clear();
  // The full check reads every page; the quick one's comparisons come on top, as
  // integrity_check cannot tell a key that is altered but still in order.
  return Quick(db, problems) && (depth == CheckDepth::Quick || Pages(db, "integrity_check", problems));
}

bool CheckPages(sqlite3* db, std::vector<std::string>& problems) {
  problems.clear();
  return Pages(db, "quick_check", problems);
}

}  // namespace record::sqlitecheck
