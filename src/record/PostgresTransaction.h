#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "record/PostgresQuery.h"

struct pg_conn;

namespace record {

// A transaction on a libpq connection, rolled back when the object goes without Commit.
// Used on the thread that owns the connection.
class CPostgresTransaction {
 public:
  explicit CPostgresTransaction(pg_conn* connection);
  // Begins with `first` (statements without parameters) sent in the same round trip as the
  // BEGIN, so that a transaction that starts by reading costs no round trip of its own.
  // Begun() is false when the BEGIN or any of them failed; First() is the last one's result.
  CPostgresTransaction(pg_conn* connection, std::string_view first);
  ~CPostgresTransaction();
  CPostgresTransaction(const CPostgresTransaction&) = delete;
  CPostgresTransaction& operator=(const CPostgresTransaction&) = delete;

  // False when the transaction could not begin (Error says why).
  bool Begun() const { return begun_; }
  // True when the server committed it. False when it refused or the connection failed on
  // the way: then whether it took is unknown when the connection is bad, else it did not.
  bool Commit();
  const std::string& Error() const { return error_; }
  // The result of `first` when the transaction was begun with it.
  const CPostgresQuery& First() const { return *first_; }

 private:
  pg_conn* connection_;
  bool open_ = false;  // a transaction is open on the server, perhaps failed: roll it back
  bool begun_ = false;
  std::optional<CPostgresQuery> first_;
  std::string error_;
};

}  // namespace record
