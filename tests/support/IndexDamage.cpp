/*
 * Finds an index's root page through the schema table while the file is open read-only, closes it,
 * then flips the lowest bit of the first byte of the text's first occurrence within that page,
 * editing the file's raw bytes.
 */
#include "support/IndexDamage.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

namespace {

// Answers the first column of the first row, or 0 when no row comes back.
int64_t Number(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  const int64_t value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
  sqlite3_finalize(statement);
  return value;
}

}  // namespace

void DamageIndexEntry(const std::string& path, const std::string& index, const std::string& text) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  const int64_t page = Number(db, "SELECT rootpage FROM sqlite_schema WHERE name = '" + index + "'");
  const int64_t pageSize = Number(db, "PRAGMA page_size");
  sqlite3_close(db);
  ASSERT_GT(page, 0) << index;

  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Pages are numbered from 1, so page 3 with 4096-byte pages starts at byte 8192; the match must
  // also end inside that page.
  const size_t start = static_cast<size_t>((page - 1) * pageSize);
  const size_t at = bytes.find(text, start);
  ASSERT_TRUE(at != std::string::npos && at + text.size() <= start + static_cast<size_t>(pageSize)) << text;
  // Reading to the end set eofbit, which would make the seek and the write fail unless cleared.
  file.clear();
  file.seekp(static_cast<std::streamoff>(at));
  file.put(static_cast<char>(bytes[at] ^ 0x01));
  ASSERT_TRUE(file.flush());
}
