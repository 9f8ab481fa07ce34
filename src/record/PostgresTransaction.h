#pragma once

#include <string>

struct pg_conn;

namespace record {

// A transaction on a libpq connection, rolled back when the object goes without Commit.
// Used on the thread that owns the connection.
class CPostgresTransaction {
 public:
  explicit CPostgresTransaction(pg_conn* connection);
  ~CPostgresTransaction();
  CPostgresTransaction(const CPostgresTransaction&) = delete;
  CPostgresTransaction& operator=(const CPostgresTransaction&) = delete;

  // False when the transaction could not begin (Error says why).
  bool Begun() const { return open_; }
  // True when the server committed it. False when it refused or the connection failed on
  // the way: then whether it took is unknown when the connection is bad, else it did not.
  bool Commit();
  const std::string& Error() const { return error_; }

 private:
  pg_conn* connection_;
  bool open_ = false;
  std::string error_;
};

}  // namespace record
