#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

// The production record's SQLite schema: version N of the file is the state after migration
// step N, kept in PRAGMA user_version; PRAGMA application_id marks the file as ours.
namespace record::sqliteschema {

constexpr int32_t kApplicationId = 0x514E4452;

int LatestVersion();

// What a file holds.
struct FileIdentity {
  int32_t ApplicationId = 0;
  int Version = 0;
  bool HasTables = false;
};
// False when the file cannot be read (not a database, damaged, locked past the busy time).
bool ReadIdentity(sqlite3* db, FileIdentity& identity);

// What a use of a file accepts beside a record at the latest version: an empty file (no
// schema, no marks: a new record), one from an older program (brought up to date).
struct Accepting {
  bool Empty = false;
  bool Older = false;
};
// Why the file at `path` with `identity` is not a record this use can take, in words naming
// the file; empty when it is.
std::string IdentityProblem(const FileIdentity& identity, const std::string& path, Accepting accepting);

// Runs every step above the file's version, each in its own transaction together with the
// new user_version, so a crash leaves the file at one version or the next. False (the
// failing step rolled back) with the reason in `error`.
bool Migrate(sqlite3* db, int fromVersion, std::string& error);

}  // namespace record::sqliteschema
