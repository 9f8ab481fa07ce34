#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/ColumnReader.h"

struct pg_conn;
struct pg_result;

namespace record {

// A statement's parameters as text, in $1, $2, ... order; nothing stands for NULL.
using PgParams = std::vector<std::optional<std::string>>;

// The result of one statement on a libpq connection, freed when the object goes. Rows and
// columns count from 0; a column out of range or NULL reads as an empty text and 0. Used on
// the thread that owns the connection.
class CPostgresQuery {
 public:
  // Runs `sql` with its parameters (text format) and keeps the result. Without parameters
  // `sql` may hold several statements.
  CPostgresQuery(pg_conn* connection, std::string_view sql, const PgParams& params = {});
  ~CPostgresQuery();
  CPostgresQuery(const CPostgresQuery&) = delete;
  CPostgresQuery& operator=(const CPostgresQuery&) = delete;

  // The statement ran (a command, or a query with its rows).
  bool Ok() const;
  // The server's message (or libpq's) when not Ok, without the trailing line break.
  std::string Error() const;
  int Rows() const;
  // Rows changed by an INSERT, UPDATE or DELETE.
  int64_t Affected() const;
  // The SQLSTATE of the error ("" when Ok or when no server answered), and the server's
  // primary message alone: the SQLSTATE tells what the message names.
  std::string State() const;
  std::string Message() const;
  // The command tag: "COMMIT" for a commit that took, "ROLLBACK" for one the server refused.
  std::string Command() const;

  bool IsNull(int row, int column) const;
  std::string Text(int row, int column) const;
  int64_t Int(int row, int column) const;
  bool Bool(int row, int column) const;  // "t" is true

  // One row of the result, read as CColumnReader reads; valid while the query lives.
  class CRow final : public CColumnReader {
   public:
    CRow(const CPostgresQuery& query, int row) : query_(query), row_(row) {}
    bool IsNull(int column) const override { return query_.IsNull(row_, column); }
    std::string Text(int column) const override { return query_.Text(row_, column); }
    int64_t Int(int column) const override { return query_.Int(row_, column); }
    bool Flag(int column) const override { return query_.Bool(row_, column); }

   private:
    const CPostgresQuery& query_;
    int row_;
  };
  CRow Row(int row) const { return CRow(*this, row); }

 private:
  pg_result* result_;
  std::string connectionError_;
};

// `sql` written for both backends, with ?1, ?2, ... markers, in libpq's $1, $2, ...: every "?"
// followed by a digit becomes "$" (the record's statements hold no "?" of their own).
std::string PgMarkers(std::string_view sql);

// `texts` as one text[] parameter (PostgreSQL's array literal, every element quoted).
std::string PgTextArray(const std::vector<std::string>& texts);

// A fault seam for tests: when set, `hook` is called with every statement's text on the
// calling thread just before the statement is sent, so a test can stop the server or end
// the connection at an exact point. Set it only while no statement runs; empty clears it.
void SetStatementHookForTests(std::function<void(std::string_view sql)> hook);

}  // namespace record
