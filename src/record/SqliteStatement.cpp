/*
 * Wraps one prepared statement so that a failure in prepare, bind or step sticks in failed_ and
 * makes every later Next return false. Callers can chain Bind calls and check once, at Run or
 * Failed. Reset clears the flag and the bindings so the compiled statement can run again.
 */
#include "record/SqliteStatement.h"

#include <sqlite3.h>

namespace record {

CSqliteStatement::CSqliteStatement(sqlite3* db, std::string_view sql) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    failed_ = true;
  }
}

CSqliteStatement::~CSqliteStatement() { sqlite3_finalize(statement_); }

CSqliteStatement& CSqliteStatement::Bind(int index, int64_t value) {
  if (statement_ && sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) failed_ = true;
  return *this;
}

CSqliteStatement& CSqliteStatement::Bind(int index, std::string_view text) {
  // SQLite binds a null pointer as NULL: an empty view without one is still the empty text.
  const char* bytes = text.data() ? text.data() : "";
  if (statement_ &&
      sqlite3_bind_text(statement_, index, bytes, static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    failed_ = true;
  }
  return *this;
}

CSqliteStatement& CSqliteStatement::Bind(int index, const std::optional<int64_t>& value) {
  return value ? Bind(index, *value) : BindNull(index);
}

CSqliteStatement& CSqliteStatement::BindNull(int index) {
  if (statement_ && sqlite3_bind_null(statement_, index) != SQLITE_OK) failed_ = true;
  return *this;
}

bool CSqliteStatement::Next() {
  if (!statement_ || failed_) return false;
  const int status = sqlite3_step(statement_);
  if (status == SQLITE_ROW) return true;
  // Any status but ROW or DONE (busy, constraint, I/O) marks the statement failed; DONE leaves it
  // clean, so Run reports success.
  if (status != SQLITE_DONE) failed_ = true;
  return false;
}

bool CSqliteStatement::Run() {
  while (Next()) {
  }
  return !failed_;
}

void CSqliteStatement::Reset() {
  if (!statement_) return;
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  failed_ = false;
}

int64_t CSqliteStatement::Int(int column) const { return sqlite3_column_int64(statement_, column); }

std::string CSqliteStatement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  // The byte count is read after the text pointer, so embedded NUL bytes are kept; a NULL column
  // reads as the empty text.
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
}

bool CSqliteStatement::IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

}  // namespace record
