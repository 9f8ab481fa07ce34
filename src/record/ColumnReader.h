#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace record {

// The columns of one result row as both backends' statement wrappers read them, so that a row
// of the record is taken apart in one place whatever database it came from. Columns count
// from 0; a NULL reads as an empty text, 0 and false. Used on the thread of the row's
// connection, while its statement lives.
class CColumnReader {
 public:
  virtual bool IsNull(int column) const = 0;
  virtual std::string Text(int column) const = 0;
  virtual int64_t Int(int column) const = 0;
  // A yes/no column: an integer in SQLite, a boolean in PostgreSQL.
  virtual bool Flag(int column) const = 0;

  std::optional<int64_t> OptionalInt(int column) const {
    return IsNull(column) ? std::nullopt : std::optional<int64_t>(Int(column));
  }

 protected:
  ~CColumnReader() = default;
};

}  // namespace record
