#include "record/PostgresTransaction.h"

#include <libpq-fe.h>

#include "record/PostgresQuery.h"

namespace record {

CPostgresTransaction::CPostgresTransaction(PGconn* connection) : connection_(connection) {
  CPostgresQuery begin(connection_, "BEGIN");
  open_ = begin.Ok();
  if (!open_) error_ = begin.Error();
}

CPostgresTransaction::~CPostgresTransaction() {
  if (open_ && PQstatus(connection_) == CONNECTION_OK) CPostgresQuery rollback(connection_, "ROLLBACK");
}

bool CPostgresTransaction::Commit() {
  if (!open_) return false;
  open_ = false;
  CPostgresQuery commit(connection_, "COMMIT");
  if (commit.Ok() && commit.Command() == "COMMIT") return true;
  error_ = commit.Ok() ? "the server rolled the transaction back" : commit.Error();
  return false;
}

}  // namespace record
