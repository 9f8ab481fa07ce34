/*
 * Wraps one libpq statement. The constructor runs it, with PQexec when there are no parameters and
 * PQexecParams otherwise, where nullopt becomes SQL NULL, and owns the result until the destructor
 * clears it. Cell readers check bounds and NULL, so a missing cell reads as empty text or 0. Error
 * tries the result's message, then the connection's message taken at construction, then a fixed
 * text. Free helpers rewrite ?N markers as $N and build text[] literals, and a process-wide hook
 * shows tests each statement before it is sent.
 */
#include "record/PostgresQuery.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace record {
namespace {

// A function-local static, so the hook exists before any query runs.
std::function<void(std::string_view)>& StatementHook() {
  static std::function<void(std::string_view)> hook;
  return hook;
}

}  // namespace

void SetStatementHookForTests(std::function<void(std::string_view sql)> hook) { StatementHook() = std::move(hook); }

CPostgresQuery::CPostgresQuery(PGconn* connection, std::string_view sql, const PgParams& params) {
  if (StatementHook()) StatementHook()(sql);
  std::vector<const char*> values;
  values.reserve(params.size());
  // The pointers refer to params' own strings, which outlive the call.
  for (const auto& param : params) values.push_back(param ? param->c_str() : nullptr);
  // Copied because a string_view need not end with NUL.
  const std::string text(sql);
  // Without parameters the simple protocol runs it, which also takes several statements.
  result_ = params.empty() ? PQexec(connection, text.c_str())
                           : PQexecParams(connection, text.c_str(), static_cast<int>(values.size()), nullptr,
                                          values.data(), nullptr, nullptr, 0);
  // Captured now, since later use of the connection can replace its message.
  if (!Ok()) connectionError_ = PQerrorMessage(connection);
}

std::string PgMarkers(std::string_view sql) {
  std::string converted(sql);
  // Only "?" followed by a digit changes: "?12" becomes "$12", while "? " stays as it is.
  for (size_t at = 0; at + 1 < converted.size(); ++at) {
    if (converted[at] == '?' && converted[at + 1] >= '0' && converted[at + 1] <= '9') converted[at] = '$';
  }
  return converted;
}

std::string PgTextArray(const std::vector<std::string>& texts) {
  std::string literal = "{";
  for (const std::string& text : texts) {
    if (literal.size() > 1) literal += ',';
    literal += '"';
    for (char c : text) {
      // Quotes and backslashes get a backslash: the elements a"b and c give {"a\"b","c"}.
      if (c == '"' || c == '\\') literal += '\\';
      literal += c;
    }
    literal += '"';
  }
  return literal + "}";
}

CPostgresQuery::~CPostgresQuery() { PQclear(result_); }

bool CPostgresQuery::Ok() const {
  const auto status = PQresultStatus(result_);
  return result_ && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
}

std::string CPostgresQuery::Error() const {
  std::string message = result_ ? PQresultErrorMessage(result_) : "";
  if (message.empty()) message = connectionError_;
  if (message.empty()) message = "no answer from the server";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

std::string CPostgresQuery::State() const {
  const char* state = result_ ? PQresultErrorField(result_, PG_DIAG_SQLSTATE) : nullptr;
  return state ? state : "";
}

std::string CPostgresQuery::Message() const {
  const char* message = result_ ? PQresultErrorField(result_, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  // Falls back to Error when there is no primary message field, as when no server answered.
  return message ? message : Error();
}

int CPostgresQuery::Rows() const { return result_ ? PQntuples(result_) : 0; }

// PQcmdTuples gives an empty text for commands without a count, which atoll reads as 0.
int64_t CPostgresQuery::Affected() const { return result_ ? std::atoll(PQcmdTuples(result_)) : 0; }

std::string CPostgresQuery::Command() const { return result_ ? PQcmdStatus(result_) : ""; }

bool CPostgresQuery::IsNull(int row, int column) const {
  // Rows and columns past the end count as NULL, so Text and Int read them as empty and 0.
  return row >= Rows() || column >= PQnfields(result_) || PQgetisnull(result_, row, column);
}

std::string CPostgresQuery::Text(int row, int column) const {
  return IsNull(row, column) ? std::string() : std::string(PQgetvalue(result_, row, column));
}

int64_t CPostgresQuery::Int(int row, int column) const {
  return IsNull(row, column) ? 0 : std::atoll(PQgetvalue(result_, row, column));
}

// PostgreSQL's text form of a boolean is "t" or "f".
bool CPostgresQuery::Bool(int row, int column) const { return Text(row, column) == "t"; }

}  // namespace record
