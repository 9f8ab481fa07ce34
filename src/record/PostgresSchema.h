#pragma once

#include <string>

struct pg_conn;

// The production record's schema on a PostgreSQL server: version N is the state after
// migration step N, kept in the one row of record_schema, whose presence marks the database
// as a production record.
namespace record::postgresschema {

int LatestVersion();

// The database's version: 0 when it holds no production record. False (reason in `error`)
// when it cannot be read.
bool ReadVersion(pg_conn* connection, int& version, std::string& error);

// Brings the database up to the latest version: every step above the stored version in one
// transaction under an advisory lock, so that two stations starting at once create it once.
// Refuses (false) a database a newer program wrote, with `newer` set; other failures leave
// it as it was, with the reason in `error`.
bool Migrate(pg_conn* connection, bool& newer, int& found, std::string& error);

// Migrate's steps inside the caller's transaction, which the caller commits: for a setup
// that changes more than the schema all or nothing. Leaves the failed transaction to the
// caller to roll back.
bool MigrateInTransaction(pg_conn* connection, bool& newer, int& found, std::string& error);

}  // namespace record::postgresschema
