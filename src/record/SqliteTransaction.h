#pragma once

struct sqlite3;

namespace record {

// A write transaction (BEGIN IMMEDIATE, so it waits for the busy timeout at its start rather
// than failing half-way), rolled back when the object goes without Commit.
class CSqliteTransaction {
 public:
  explicit CSqliteTransaction(sqlite3* db);
  ~CSqliteTransaction();
  CSqliteTransaction(const CSqliteTransaction&) = delete;
  CSqliteTransaction& operator=(const CSqliteTransaction&) = delete;

  // False when the transaction could not begin.
  bool Begun() const { return open_; }
  // Durable when true (synchronous=FULL); when false the transaction is rolled back.
  bool Commit();

 private:
  sqlite3* db_;
  bool open_ = false;
};

}  // namespace record
