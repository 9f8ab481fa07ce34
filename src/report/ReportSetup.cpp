/*
 * Turns the [Report] keys into a ReportSetup. ReadReportSetup requires Enabled=1, ParseEndpointUri
 * matches the URI against kSchemes (splitting host and port for MQTT), and then KeysProblem checks
 * the other keys against the parsed endpoint. The first problem found leaves On false, with the
 * endpoint shown through Redacted. Relative file names are joined to the station folder, and
 * TopicFor later fills a topic template with a station name.
 */
#include "report/ReportSetup.h"

#include <charconv>

namespace report {
namespace {

// A URI prefix and what it implies. DefaultPort is 0 for HTTP, whose URL is kept whole.
struct Scheme {
  std::string_view Prefix;
  EndpointKind Kind;
  bool Tls;
  int DefaultPort;  // mqtt(s) when the URI names none
};

constexpr Scheme kSchemes[] = {
    {"https://", EndpointKind::Http, true, 0},
    {"http://", EndpointKind::Http, false, 0},
    {"mqtts://", EndpointKind::Mqtt, true, 8883},
    {"mqtt://", EndpointKind::Mqtt, false, 1883},
};

// Strips spaces and tabs at both ends, so "  ab\t" gives "ab"; all-blank text gives an empty view.
std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// std::from_chars takes no sign or blank, and stop == end rejects trailing text, so "", "+80",
// "80x", 0 and 65536 all fail.
bool ReadPort(std::string_view text, int& port) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, port);
  return error == std::errc() && stop == end && port >= 1 && port <= 65535;
}

// HOST or HOST:PORT, a literal IPv6 address in brackets.
bool ParseBrokerAddress(std::string_view rest, EndpointAddress& address, std::string& problem) {
  if (rest.find('/') != std::string_view::npos) {
    problem = "a broker's URI names no path (the topic goes in Topic=)";
    return false;
  }
  const auto bracket = rest.rfind(']');
  const auto colon = rest.rfind(':');
  std::string_view host = rest;
  // Only a colon after the last ']' starts a port: "[::1]:1883" gives port 1883, while "[::1]"
  // keeps the scheme's default.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = rest.substr(0, colon);
    if (!ReadPort(rest.substr(colon + 1), address.Port)) {
      problem = "the broker's port must be a number from 1 to 65535";
      return false;
    }
  }
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) {
    problem = "the broker needs a host (mqtt://HOST:PORT)";
    return false;
  }
  address.Host = std::string(host);
  return true;
}

// `uri` for a problem line: a user and password written in it shown as "***".
std::string Redacted(std::string_view uri) {
  const auto scheme = uri.find("://");
  if (scheme == std::string_view::npos) return std::string(uri);
  const auto rest = scheme + 3;
  const auto at = uri.substr(0, uri.find_first_of("/?#", rest)).rfind('@');
  if (at == std::string_view::npos || at < rest) return std::string(uri);
  return std::string(uri.substr(0, rest)) + "***" + std::string(uri.substr(at));
}

// Empty and absolute names are kept; "token.txt" with "/opt/st/" gives "/opt/st/token.txt", which
// relies on the folder's trailing '/'.
std::string Anchored(std::string_view name, std::string_view stationFolder) {
  if (name.empty() || name.front() == '/') return std::string(name);
  return std::string(stationFolder) + std::string(name);
}

// Why the keys other than Endpoint= cannot stand; empty when they can.
std::string KeysProblem(const ReportKeys& keys, const EndpointAddress& endpoint) {
  // The checks run in order and the first failure is returned. The token check looks only at HTTP
  // endpoints.
  const bool cert = !Trimmed(keys.ClientCert).empty(), key = !Trimmed(keys.ClientKey).empty();
  if (cert != key) return "[Report] ClientCert= and ClientKey= go together: set both or neither";
  if ((cert || !Trimmed(keys.CaFile).empty()) && !endpoint.Tls) {
    return "[Report] ClientCert=, ClientKey= and CaFile= need an https:// or mqtts:// endpoint";
  }
  if (!Trimmed(keys.TokenFile).empty() && !endpoint.Tls && endpoint.Kind == EndpointKind::Http) {
    return "[Report] TokenFile= needs an https:// endpoint: a token must not travel in clear text";
  }
  const std::string_view topic = Trimmed(keys.Topic);
  if (endpoint.Kind == EndpointKind::Mqtt && topic.find_first_of("+#") != std::string_view::npos) {
    return "[Report] Topic=" + std::string(topic) + ": a topic to publish to holds no MQTT wildcard ('+' or '#')";
  }
  return {};
}

}  // namespace

bool ParseEndpointUri(std::string_view uri, EndpointAddress& address, std::string& problem) {
  for (const Scheme& scheme : kSchemes) {
    if (!uri.starts_with(scheme.Prefix)) continue;
    const std::string_view rest = uri.substr(scheme.Prefix.size());
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) {
      problem = "a user or password does not go in the URI (use TokenFile=)";
      return false;
    }
    if (rest.find_first_of(" \t") != std::string_view::npos) {
      problem = "the URI holds a space";
      return false;
    }
    // Url and Host start empty and Port takes the scheme's default, so nothing is kept from an
    // earlier parse.
    address = {scheme.Kind, scheme.Tls, {}, {}, scheme.DefaultPort};
    if (scheme.Kind == EndpointKind::Mqtt) return ParseBrokerAddress(rest, address, problem);
    if (authority.empty()) {
      problem = "the URL needs a host";
      return false;
    }
    address.Url = std::string(uri);
    return true;
  }
  problem = "the endpoint must be an https://, http://, mqtts:// or mqtt:// URI";
  return false;
}

ReportSetup ReadReportSetup(const ReportKeys& keys, std::string_view stationFolder) {
  ReportSetup setup;
  // Only exactly "1" after trimming turns reporting on; anything else gives On false with no
  // Problem.
  if (Trimmed(keys.Enabled) != "1") return setup;
  const std::string_view endpoint = Trimmed(keys.Endpoint);
  std::string why;
  if (!ParseEndpointUri(endpoint, setup.Endpoint, why)) {
    setup.Problem = "[Report] Endpoint=" + Redacted(endpoint) + ": " + why;
    return setup;
  }
  setup.Problem = KeysProblem(keys, setup.Endpoint);
  if (!setup.Problem.empty()) return setup;
  setup.Name = std::string(endpoint);
  setup.TokenFile = Anchored(Trimmed(keys.TokenFile), stationFolder);
  setup.ClientCert = Anchored(Trimmed(keys.ClientCert), stationFolder);
  setup.ClientKey = Anchored(Trimmed(keys.ClientKey), stationFolder);
  setup.CaFile = Anchored(Trimmed(keys.CaFile), stationFolder);
  if (setup.Endpoint.Kind == EndpointKind::Mqtt) {
    const std::string_view topic = Trimmed(keys.Topic);
    setup.Topic = std::string(topic.empty() ? kDefaultTopic : topic);
  }
  setup.On = true;
  return setup;
}

std::string TopicFor(std::string_view topic, std::string_view station) {
  std::string safeStation(station);
  for (char& c : safeStation) {
    if (c == '/' || c == '+' || c == '#') c = '_';
  }
  constexpr std::string_view kStation = "{station}";
  std::string out;
  // Each pass copies the text up to the next "{station}" and then the name. When none is left,
  // substr with npos copies the rest and the loop returns: "quendrix/{station}/units" with "a/b"
  // gives "quendrix/a_b/units".
  for (size_t at = 0;;) {
    const size_t found = topic.find(kStation, at);
    out += topic.substr(at, found - at);
    if (found == std::string_view::npos) return out;
    out += safeStation;
    at = found + kStation.size();
  }
}

}  // namespace report
