#pragma once

#include <string>
#include <vector>

#include "record/RecordTypes.h"

struct sqlite3;

// The integrity check of a record file (see CProductionRecord::CheckIntegrity).
namespace record::sqlitecheck {

// Quick reads each index the guarantee looks values and unfinished jobs up through, and its
// table, and compares what they hold (the count and a digest of the indexed columns), and
// the table of issued values with the jobs' values; Full also runs SQLite's integrity check
// of the whole file. Damage met on the way (a page SQLite
// finds malformed) is a problem too. False when the check could not run (busy, I/O error),
// with the reason in sqlite3_errmsg. On the connection's thread, under its user's lock.
bool Check(sqlite3* db, CheckDepth depth, std::vector<std::string>& problems);

// SQLite's quick check of every page of the file, in any record version (a copy is checked
// before it stands for the record). Same results and thread as Check.
bool CheckPages(sqlite3* db, std::vector<std::string>& problems);

}  // namespace record::sqlitecheck
