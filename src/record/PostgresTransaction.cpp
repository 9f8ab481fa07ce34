/*
 * Wraps BEGIN, COMMIT and a rollback on destruction around a libpq connection: open_ tracks
 * whether the server holds a transaction to roll back, begun_ whether Commit may run.
 */
#include "record/PostgresTransaction.h"

#include <libpq-fe.h>

#include "record/PostgresQuery.h"

namespace record {

CPostgresTransaction::CPostgresTransaction(PGconn* connection) : connection_(connection) {
  CPostgresQuery begin(connection_, "BEGIN");
  open_ = begun_ = begin.Ok();
  if (!open_) error_ = begin.Error();
}

CPostgresTransaction::CPostgresTransaction(PGconn* connection, std::string_view first) : connection_(connection) {
  first_.emplace(connection_, "BEGIN; " + std::string(first));
  // Read from the connection, not the query: when `first` fails, the BEGIN's transaction stays
  // open in error and must still be rolled back.
  const auto status = PQtransactionStatus(connection_);
  open_ = status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
  begun_ = open_ && first_->Ok();
  if (!begun_) error_ = first_->Error();
}

CPostgresTransaction::~CPostgresTransaction() {
  if (open_ && PQstatus(connection_) == CONNECTION_OK) CPostgresQuery rollback(connection_, "ROLLBACK");
}

bool CPostgresTransaction::Commit() {
  if (!begun_) return false;
  // Cleared first, so the destructor sends no ROLLBACK after this and a second Commit returns
  // false.
  begun_ = false;
  open_ = false;
  CPostgresQuery commit(connection_, "COMMIT");
  // COMMIT of a failed transaction succeeds but reports ROLLBACK as its command.
  if (commit.Ok() && commit.Command() == "COMMIT") return true;
  error_ = commit.Ok() ? "the server rolled the transaction back" : commit.Error();
  return false;
}

}  // namespace record
