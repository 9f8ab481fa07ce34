#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/Result.h"

struct pg_conn;

// Least privilege on a line's PostgreSQL server: the record's tables and functions belong to
// a role nobody logs in as, and the people and stations of the line log in with roles of
// their own, each a member of one of two groups. A station's group takes values, records
// jobs and their recovery, keeps its counters and its session, and reads the record; it
// changes no range, deletes nothing and leaves a finished job as it is. The engineer's group
// may also set the pool's ranges. A database no setup ran on (a bench station's) belongs to
// the station that created it, as before.
namespace record::postgresroles {

inline constexpr std::string_view kOwnerRole = "quendrix_owner";
inline constexpr std::string_view kStationGroup = "quendrix_station";
inline constexpr std::string_view kEngineerGroup = "quendrix_engineer";

// The login roles (made beforehand, e.g. with createuser) to add to each group.
struct LineLogins {
  std::vector<std::string> Stations;
  std::vector<std::string> Engineers;
};

// Connects to `adminUri` (a role that may create roles and give away tables: a superuser)
// and, in one transaction, creates the three roles where they are missing, gives the
// record's tables and functions in the database's schema to the owner, creates the record
// or brings it up to date under the owner, grants each group its rights (and takes back any
// others it had), and adds the logins to their groups. Run again, it changes nothing but
// what is missing or more than the groups need. A URI holding a password is refused. The
// failure says why in English, the URI shown without a password. Any thread.
[[nodiscard]] Result<void> SetUpLineServer(const std::string& adminUri, const LineLogins& logins);

// What the connection's role may do beyond a station's needs (a superuser, the owner of the
// record's tables, a right to change the ranges, to delete jobs, ...), found in one query,
// as the English caution a station shows; nothing when the role has a station's rights alone
// or the rights cannot be read. Used on the thread that owns the connection.
std::optional<std::string> ExcessRightsCaution(pg_conn* connection);

}  // namespace record::postgresroles
