#include "record/PostgresRoles.h"

#include <libpq-fe.h>

#include <memory>
#include <utility>

#include "record/PostgresQuery.h"
#include "record/PostgresSchema.h"
#include "record/PostgresTransaction.h"
#include "record/ServerUri.h"

namespace record::postgresroles {
namespace {

// What each group may do, object by object; a new table is one line here. The station's
// group changes the pool, the issued values and the counts through the record's functions,
// which run as the owner (see PostgresSchema.cpp, step 4); what it changes itself is limited
// to the columns its calls set. The engineer's group is a member of the station's and has
// its rights too.
struct Grant {
  std::string_view Object;  // as GRANT names it
  std::string_view Group;
  std::string_view Privileges;
};
constexpr Grant kGrants[] = {
    {"TABLE record_schema", kStationGroup, "SELECT"},
    {"TABLE stations", kStationGroup, "SELECT, INSERT(name)"},
    {"TABLE jobs", kStationGroup,
     "SELECT, INSERT(station, kind, started, operator), UPDATE(result, elapsed_ms, detail, finished, recovered)"},
    {"TABLE job_values", kStationGroup, "SELECT, UPDATE(state, note)"},
    {"TABLE issued", kStationGroup, "SELECT"},
    {"TABLE counters", kStationGroup,
     "SELECT, INSERT(station, reset_after), UPDATE(passed, failed, total, reset_after)"},
    {"TABLE pool", kStationGroup, "SELECT"},
    {"TABLE pool_returned", kStationGroup, "SELECT"},
    {"TABLE pool_held", kStationGroup, "SELECT"},
    // The audit trail: rows are added, never changed; the head row moves with each.
    {"TABLE audit", kStationGroup, "SELECT, INSERT"},
    {"TABLE audit_heads", kStationGroup, "SELECT, INSERT(station), UPDATE(count, last_hash)"},
    {"FUNCTION pool_take(text[], text, text)", kStationGroup, "EXECUTE"},
    {"FUNCTION begin_write_job(text, text, text[], text[], text[], text[], boolean[])", kStationGroup, "EXECUTE"},
    {"FUNCTION begin_write_job(text, text, text[], text[], text[], text[], boolean[], text)", kStationGroup, "EXECUTE"},
    {"FUNCTION count_job_result(bigint, text)", kStationGroup, "EXECUTE"},
    {"FUNCTION finish_job_with_label(bigint, text, bigint, text, text, text[], boolean)", kStationGroup, "EXECUTE"},
    // A label is made pending with its job's result and then printed: only its state moves.
    {"TABLE labels", kStationGroup, "SELECT, INSERT(job, state, changed), UPDATE(state, attempts, detail, changed)"},
    {"FUNCTION finish_job(bigint, text, bigint, text, text, text[])", kStationGroup, "EXECUTE"},
    // A report is added with its job's result, through the record's functions alone, and then
    // delivered: only its delivery moves, and no report is ever taken away.
    {"TABLE reports", kStationGroup, "SELECT, UPDATE(state, attempts, answer, next_attempt, changed)"},
    {"FUNCTION add_job_report(bigint, text, text)", kStationGroup, "EXECUTE"},
    {"FUNCTION finish_job_with_report(bigint, text, bigint, text, text, text[], boolean, text)", kStationGroup,
     "EXECUTE"},
    {"FUNCTION pool_give_back(text, text)", kStationGroup, "EXECUTE"},
    // pool set: the range, the given-back values a new range leaves out, and the lock that
    // holds takes and give-backs off meanwhile (a lock that strong needs a right to change
    // each table it covers).
    {"TABLE pool", kEngineerGroup, "INSERT, UPDATE"},
    {"TABLE pool_returned", kEngineerGroup, "DELETE"},
    {"TABLE pool_held", kEngineerGroup, "UPDATE"},
};

// `sql` with the roles' names put in for {owner}, {station} and {engineer}.
std::string WithRoles(std::string sql) {
  constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"{owner}", kOwnerRole}, {"{station}", kStationGroup}, {"{engineer}", kEngineerGroup}};
  for (const auto& [token, name] : kNames) {
    for (auto at = sql.find(token); at != std::string::npos; at = sql.find(token, at + name.size())) {
      sql.replace(at, token.size(), name);
    }
  }
  return sql;
}

// The roles, made where missing; the owner is never a login, even if someone made it one.
constexpr const char* kRoles = R"sql(
  DO $$
  DECLARE
    made text;
  BEGIN
    FOREACH made IN ARRAY ARRAY['{owner}', '{station}', '{engineer}'] LOOP
      IF NOT EXISTS(SELECT 1 FROM pg_roles WHERE rolname = made) THEN
        EXECUTE format('CREATE ROLE %I NOLOGIN', made);
      END IF;
    END LOOP;
  END $$;
  ALTER ROLE {owner} NOLOGIN;
  GRANT {station} TO {engineer};
)sql";

// The owner creates in the database's schema, the groups use it; every table and function
// there becomes the owner's, so that the station that created the record on a bench keeps
// no right of its own on it.
constexpr const char* kTakeOver = R"sql(
  DO $$
  DECLARE
    object text;
  BEGIN
    EXECUTE format('GRANT USAGE, CREATE ON SCHEMA %I TO {owner}', current_schema());
    EXECUTE format('GRANT USAGE ON SCHEMA %I TO {station}', current_schema());
    FOR object IN
      SELECT 'TABLE ' || c.oid::regclass::text FROM pg_class c
        WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r', 'p')
      UNION ALL
      SELECT 'FUNCTION ' || p.oid::regprocedure::text FROM pg_proc p
        WHERE p.pronamespace = current_schema()::regnamespace
    LOOP
      EXECUTE format('ALTER %s OWNER TO {owner}', object);
    END LOOP;
  END $$;
)sql";

// What a station's role may do beyond its needs, each a condition on the current user, and
// how the caution names it.
struct ExcessRight {
  std::string_view Condition;
  std::string_view Named;
};
constexpr ExcessRight kExcessRights[] = {
    {"(SELECT rolsuper FROM pg_roles WHERE rolname = current_user)", "is a superuser"},
    {"pg_has_role(current_user, (SELECT relowner FROM pg_class WHERE oid = 'jobs'::regclass), 'USAGE')",
     "owns the record's tables"},
    {"has_table_privilege('pool', 'UPDATE')", "may change the pool's ranges"},
    {"has_table_privilege('jobs', 'DELETE') OR has_table_privilege('job_values', 'DELETE')", "may delete jobs"},
    {"has_table_privilege('issued', 'UPDATE') OR has_table_privilege('issued', 'DELETE')",
     "may change which job holds a value"},
    {"has_table_privilege('audit', 'UPDATE') OR has_table_privilege('audit', 'DELETE')", "may edit the audit trail"},
};

struct Connection {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};

class CSetup {
 public:
  CSetup(PGconn* connection, std::string shown) : connection_(connection), shown_(std::move(shown)) {}

  Result<void> Run(const LineLogins& logins) {
    CPostgresTransaction transaction(connection_);
    if (!transaction.Begun()) return Failed("cannot begin the setup", transaction.Error());
    bool newer = false;
    int found = 0;
    std::string error;
    if (!Execute("cannot create the roles", WithRoles(kRoles)) ||
        !Execute("cannot give the record's tables to " + std::string(kOwnerRole), WithRoles(kTakeOver)) ||
        !Execute("cannot act as " + std::string(kOwnerRole), "SET LOCAL ROLE " + std::string(kOwnerRole))) {
      return error_;
    }
    if (!postgresschema::MigrateInTransaction(connection_, newer, found, error)) {
      return Failed("cannot bring the production record up to date",
                    newer ? "it was written by a newer Quendrix" : error);
    }
    if (!GrantRights() || !Execute("cannot act as the administrator again", "RESET ROLE") ||
        !AddLogins(kStationGroup, logins.Stations) || !AddLogins(kEngineerGroup, logins.Engineers)) {
      return error_;
    }
    if (!transaction.Commit()) return Failed("cannot commit the setup", transaction.Error());
    return {};
  }

 private:
  // Everything else the groups had on the record's objects is taken back first.
  bool GrantRights() {
    for (const Grant& grant : kGrants) {
      if (!Execute("cannot take rights back", "REVOKE ALL ON " + std::string(grant.Object) + " FROM PUBLIC, " +
                                                  std::string(kStationGroup) + ", " + std::string(kEngineerGroup))) {
        return false;
      }
    }
    for (const Grant& grant : kGrants) {
      if (!Execute("cannot grant " + std::string(grant.Group) + " its rights",
                   "GRANT " + std::string(grant.Privileges) + " ON " + std::string(grant.Object) + " TO " +
                       std::string(grant.Group))) {
        return false;
      }
    }
    return true;
  }

  bool AddLogins(std::string_view group, const std::vector<std::string>& logins) {
    for (const std::string& login : logins) {
      CPostgresQuery statement(connection_, "SELECT format('GRANT %I TO %I', $1::text, $2::text)",
                               {std::string(group), login});
      if (!statement.Ok()) return Keep("cannot add " + login + " to " + std::string(group), statement.Error());
      if (!Execute("cannot add " + login + " to " + std::string(group), statement.Text(0, 0))) return false;
    }
    return true;
  }

  bool Execute(const std::string& what, const std::string& sql) {
    CPostgresQuery query(connection_, sql);
    return query.Ok() || Keep(what, query.Error());
  }

  bool Keep(const std::string& what, const std::string& why) {
    error_ = Failed(what, why);
    return false;
  }

  RecordError Failed(const std::string& what, const std::string& why) const {
    return {ErrorKind::Refused, what + " on " + shown_ + ": " + why};
  }

  PGconn* connection_;
  const std::string shown_;
  RecordError error_{ErrorKind::Refused, {}};
};

}  // namespace

Result<void> SetUpLineServer(const std::string& adminUri, const LineLogins& logins) {
  const std::string shown = UriWithoutPassword(adminUri);
  if (UriHasPassword(adminUri)) {
    return Failure(ErrorKind::Refused,
                   "the administrator's URI holds a password (" + shown +
                       "), which other users of this machine can see on its command line: keep it in ~/.pgpass or "
                       "in a service file (service=NAME in the URI)");
  }
  const char* keywords[] = {"connect_timeout", "dbname", nullptr};
  const char* values[] = {"5", adminUri.c_str(), nullptr};
  std::unique_ptr<PGconn, Connection> connection(PQconnectdbParams(keywords, values, 1));
  if (!connection) return Failure(ErrorKind::Unreachable, "cannot reach the server " + shown + ": no memory");
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    std::string message = PQerrorMessage(connection.get());
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return Failure(ErrorKind::Unreachable, "the server " + shown + " cannot be reached: " + message);
  }
  // "already exists, skipping" and "is already a member" say nothing the result does not.
  PQsetNoticeProcessor(
      connection.get(), [](void*, const char*) {}, nullptr);
  return CSetup(connection.get(), shown).Run(logins);
}

std::optional<std::string> ExcessRightsCaution(pg_conn* connection) {
  std::string sql = "SELECT current_user";
  for (const ExcessRight& right : kExcessRights) sql += ", " + std::string(right.Condition);
  CPostgresQuery query(connection, sql);
  if (!query.Ok() || query.Rows() != 1) return std::nullopt;
  std::string named;
  for (size_t i = 0; i < std::size(kExcessRights); ++i) {
    if (!query.Bool(0, static_cast<int>(i) + 1)) continue;
    named += (named.empty() ? "" : ", ") + std::string(kExcessRights[i].Named);
  }
  if (named.empty()) return std::nullopt;
  return "this station's database role " + query.Text(0, 0) + " " + named + ": anyone who reads its password can " +
         "rewrite the line's record; log stations in with a role of the " + std::string(kStationGroup) +
         " group alone (quendrix-record setup)";
}

}  // namespace record::postgresroles
