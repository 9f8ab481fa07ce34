#include "record/SqliteTransaction.h"

#include <sqlite3.h>

namespace record {

CSqliteTransaction::CSqliteTransaction(sqlite3* db) : db_(db) {
  open_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

CSqliteTransaction::~CSqliteTransaction() {
  // A failed COMMIT (full disk) may leave the transaction open; it must not stay open.
  if (open_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool CSqliteTransaction::Commit() {
  if (!open_) return false;
  const bool committed = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (committed) open_ = false;
  return committed;
}

}  // namespace record
