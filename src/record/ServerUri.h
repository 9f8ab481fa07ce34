#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a station may show and trust of a PostgreSQL server's URI. Every function reads the
// URI with libpq's own parser, so a spelling libpq accepts (a percent-encoded keyword, a
// password holding "?" or "@") is read here exactly as the connection will read it. Any
// thread.
namespace record {

// The URI as messages, logs and the record tool show it, rebuilt from the options libpq
// parsed with every secret option (password, sslpassword) left out; a URI libpq cannot
// parse is not shown at all, since any part of it may be a secret.
std::string UriWithoutPassword(std::string_view uri);

// A record's location as messages show it: a file name as given, a server's URI as
// UriWithoutPassword shows it.
std::string ShownLocation(std::string_view location);

// Whether the URI carries a password (or any other secret option). A URI libpq cannot parse
// counts as carrying one: nothing in it can be vouched for.
bool UriHasPassword(std::string_view uri);

// Why a station refuses the record URI its config.ini gives: empty for a file name or a URI
// without a secret; else the English reason (a password, pointing to libpq's password file,
// or a URI libpq cannot parse). Every operator reads config.ini: a password there is no secret.
std::optional<std::string> ConfiguredUriProblem(std::string_view location);

// Why a connection to `host` (libpq's host or hostaddr as the connection used it) with
// `sslmode` may be read or redirected on its way: empty for a Unix socket, the loopback
// address, or sslmode=verify-full (the server's certificate and name checked), else the
// English caution a station shows.
std::optional<std::string> TransportCaution(std::string_view host, std::string_view sslmode);

}  // namespace record
