/*
 * Reads a PostgreSQL URI with libpq's own parser and rebuilds it for display without its secrets,
 * tells whether it carries a secret, and phrases the station's refusals and cautions about it.
 * ParsedOptions is the one reading step every public function starts from; a secret keeps its
 * keyword but loses its value there. UriWithoutPassword puts user, host, port and database into
 * the authority and path where they fit, and everything else into a percent-encoded query.
 */
#include "record/ServerUri.h"

#include <libpq-fe.h>

#include <memory>
#include <vector>

#include "record/ProductionRecord.h"

namespace record {

namespace {

struct ParsedOption {
  std::string Keyword;
  std::string Value;  // empty for a secret
  bool Secret = false;
};

// The options the URI sets, in libpq's order, secrets included; nothing when libpq cannot
// parse the URI.
std::optional<std::vector<ParsedOption>> ParsedOptions(std::string_view uri) {
  char* error = nullptr;
  // The unique_ptr hands the option array back to PQconninfoFree on every return path.
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
      PQconninfoParse(std::string(uri).c_str(), &error), &PQconninfoFree);
  // The parser's message may quote the URI, secrets and all.
  PQfreemem(error);
  if (!options) return std::nullopt;
  std::vector<ParsedOption> set;
  // libpq ends the array with an entry whose keyword is null.
  for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
    // Options left unset or set to empty text are not listed.
    if (!option->val || !*option->val) continue;
    // dispchar "*" marks what libpq itself hides in a dialog: the passwords.
    const bool secret = option->dispchar && option->dispchar[0] == '*';
    set.push_back({option->keyword, secret ? std::string() : std::string(option->val), secret});
  }
  return set;
}

// Percent-encodes every byte but the unreserved ones and those of `kept`, so the text reads
// back as the same option.
std::string Encoded(std::string_view text, std::string_view kept) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved || kept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      // A space (0x20) becomes "%20"; a multi-byte UTF-8 character is encoded byte by byte.
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

// A host that fits the URI's authority: one name or address, not a socket folder.
bool FitsAuthority(std::string_view host) {
  // A host starting with "/" or "@" counts as a socket here, as in TransportCaution, and a comma
  // list of hosts cannot sit in one authority; such hosts go to the query instead.
  return !host.empty() && host.front() != '/' && host.front() != '@' && host.find(',') == std::string_view::npos;
}

std::string AuthorityHost(std::string_view host) {
  // An IPv6 address goes in brackets.
  return host.find(':') != std::string_view::npos ? "[" + std::string(host) + "]" : Encoded(host, "");
}

}  // namespace

std::string UriWithoutPassword(std::string_view uri) {
  const auto options = ParsedOptions(uri);
  // Nothing of an unreadable URI is shown, since a password could sit anywhere in it.
  if (!options) return "postgresql://(a URI that cannot be read; not shown, it may hold a password)";
  std::string user, host, port, dbname;
  std::vector<const ParsedOption*> rest;
  for (const ParsedOption& option : *options) {
    // A secret option is left out entirely, keyword included.
    if (option.Secret) continue;
    if (option.Keyword == "user") {
      user = option.Value;
    } else if (option.Keyword == "host") {
      host = option.Value;
    } else if (option.Keyword == "port") {
      port = option.Value;
    } else if (option.Keyword == "dbname") {
      dbname = option.Value;
    } else {
      rest.push_back(&option);
    }
  }
  std::string shown = "postgresql://";
  if (!user.empty()) shown += Encoded(user, "") + "@";
  std::string query;
  const auto addParameter = [&query](std::string_view keyword, std::string_view value) {
    // Query values keep "/", ":" and "," readable, so a host "/tmp" shows as "?host=/tmp".
    query += (query.empty() ? "?" : "&") + std::string(keyword) + "=" + Encoded(value, "/:,");
  };
  if (FitsAuthority(host)) {
    shown += AuthorityHost(host);
    // A single port joins the authority; a comma list of ports, or any port whose host went to the
    // query, goes to the query as well.
    if (!port.empty() && port.find(',') == std::string::npos) {
      shown += ":" + port;
      port.clear();
    }
  } else if (!host.empty()) {
    addParameter("host", host);
  }
  if (!port.empty()) addParameter("port", port);
  // The "/" is always written, so an unset dbname leaves the URI ending in "/" before any query.
  shown += "/" + Encoded(dbname, "");
  for (const ParsedOption* option : rest) addParameter(option->Keyword, option->Value);
  return shown + query;
}

std::string ShownLocation(std::string_view location) {
  return IsServerLocation(location) ? UriWithoutPassword(location) : std::string(location);
}

bool UriHasPassword(std::string_view uri) {
  const auto options = ParsedOptions(uri);
  // An unreadable URI counts as holding a password.
  if (!options) return true;
  for (const ParsedOption& option : *options) {
    if (option.Secret) return true;
  }
  return false;
}

std::optional<std::string> ConfiguredUriProblem(std::string_view location) {
  if (!IsServerLocation(location)) return std::nullopt;
  // Tested first so an unreadable URI gets its own message; UriHasPassword would report it as
  // holding a password.
  if (!ParsedOptions(location)) {
    return "the production record's server URI in config.ini cannot be read (it is not shown: it may hold a "
           "password); check it against libpq's URI syntax";
  }
  if (!UriHasPassword(location)) return std::nullopt;
  return "the production record's server URI in config.ini holds a password (" + UriWithoutPassword(location) +
         "), and every operator can read that file: take the password out and keep it in ~/.pgpass or in a "
         "service file (service=NAME in the URI)";
}

std::optional<std::string> TransportCaution(std::string_view host, std::string_view sslmode) {
  const bool socket = host.empty() || host.front() == '/' || host.front() == '@';
  // Only these text forms count as loopback: "localhost", "::1" and any host starting "127.".
  const bool loopback = host == "localhost" || host == "::1" || host.substr(0, 4) == "127.";
  if (socket || loopback || sslmode == "verify-full") return std::nullopt;
  return "the production record server " + std::string(host) +
         " is reached over the network with sslmode=" + std::string(sslmode.empty() ? "prefer" : sslmode) +
         ": its answers could be read or changed on the way; use sslmode=verify-full with the server's certificate";
}

}  // namespace record
