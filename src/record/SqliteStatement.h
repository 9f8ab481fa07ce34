#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "record/ColumnReader.h"

struct sqlite3;
struct sqlite3_stmt;

namespace record {

// One prepared SQLite statement, finalized when the object goes. Binding and reading use
// 1-based parameter and 0-based column numbers as SQLite does. Same thread rules as its
// connection.
class CSqliteStatement final : public CColumnReader {
 public:
  CSqliteStatement(sqlite3* db, std::string_view sql);
  ~CSqliteStatement();
  CSqliteStatement(const CSqliteStatement&) = delete;
  CSqliteStatement& operator=(const CSqliteStatement&) = delete;

  // False when the statement did not compile (see sqlite3_errmsg of the connection).
  bool Prepared() const { return statement_ != nullptr; }

  CSqliteStatement& Bind(int index, int64_t value);
  CSqliteStatement& Bind(int index, std::string_view text);  // never NULL, an empty view included
  CSqliteStatement& Bind(int index, const std::optional<int64_t>& value);
  CSqliteStatement& BindNull(int index);

  // The next row: true when there is one; false when done or failed (see Failed()).
  bool Next();
  // Runs a statement that returns no rows; false when it failed.
  bool Run();
  bool Failed() const { return failed_; }
  // Makes the statement ready to run again with new bindings.
  void Reset();

  int64_t Int(int column) const override;
  std::string Text(int column) const override;
  bool IsNull(int column) const override;
  bool Flag(int column) const override { return Int(column) != 0; }

 private:
  sqlite3_stmt* statement_ = nullptr;
  bool failed_ = false;
};

}  // namespace record
