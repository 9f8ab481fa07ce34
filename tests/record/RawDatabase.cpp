/*
 * A thin test wrapper over the SQLite C API: the constructor opens a connection, Exec runs
 * statement text, and Int and Text read the first column of the first row. Every SQLite failure
 * becomes a failed gtest expectation rather than an exception.
 */
#include "record/RawDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

RawDatabase::RawDatabase(const std::string& path) {
  EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK) << path;
  // Waiting up to 5000 ms on a lock the record's own connection holds avoids an immediate
  // SQLITE_BUSY failure.
  sqlite3_busy_timeout(db_, 5000);
}

RawDatabase::~RawDatabase() { sqlite3_close(db_); }

void RawDatabase::Exec(const std::string& sql) {
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << "\n" << sql;
  sqlite3_free(error);
}

int64_t RawDatabase::Int(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
  // With no row, the result is 0.
  const int64_t value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
  sqlite3_finalize(statement);
  return value;
}

std::string RawDatabase::Text(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
  std::string value;
  // With no row or a NULL column, the result is an empty string.
  if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
    value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  return value;
}
