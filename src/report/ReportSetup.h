#pragma once

#include <string>
#include <string_view>

// Where a station reports each finished write job: config.ini's [Report] section, set by
// the engineer and never written back. No state; any thread.
namespace report {

// The kinds of receiver an Endpoint= URI can name.
enum class EndpointKind {
  Http,  // http:// or https://: the report is POSTed to the URL
  Mqtt,  // mqtt://HOST:PORT or mqtts://HOST:PORT: the report is published to a broker
};

struct EndpointAddress {
  EndpointKind Kind = EndpointKind::Http;
  bool Tls = false;  // https:// or mqtts://
  std::string Url;   // http(s): the whole URL as written
  std::string Host;  // mqtt(s): a host name or address
  int Port = 0;      // mqtt(s)
};

// [Report] as written in config.ini.
struct ReportKeys {
  std::string Endpoint;    // Endpoint=
  std::string TokenFile;   // TokenFile=: a file holding the bearer token
  std::string ClientCert;  // ClientCert=: the station's TLS certificate, optional
  std::string ClientKey;   // ClientKey=: its key, optional
  std::string CaFile;      // CaFile=: the CA that signs the receiver, optional (the system's otherwise)
  std::string Topic;       // Topic=: the MQTT topic; {station} stands for the station's name
  std::string Enabled;     // Enabled=: reports go out only when it is 1
};

// What the station reports with. On is false when reporting is off, or when a key is wrong:
// then Problem says which and why (English, naming the key and its text, never a token).
// File names are absolute, or as given when the station folder is empty.
struct ReportSetup {
  bool On = false;
  std::string Problem;
  std::string Name;  // the endpoint as written: the record's name for it
  EndpointAddress Endpoint;
  std::string TokenFile, ClientCert, ClientKey, CaFile;
  std::string Topic;  // mqtt(s) only: the template, kDefaultTopic when Topic= is empty
};

constexpr std::string_view kDefaultTopic = "quendrix/{station}/units";

// Reads the keys; `stationFolder` (with its trailing "/") anchors relative file names.
// Enabled= other than 1 gives reporting off without a problem; with Enabled=1 an Endpoint=
// that names no receiver this program can use, a URI carrying a user or password (a secret
// belongs in TokenFile=), a token over plain http://, ClientCert= without ClientKey= or the
// other way round, or a Topic= holding an MQTT wildcard turns
// reporting off with the problem. The files are not read here.
[[nodiscard]] ReportSetup ReadReportSetup(const ReportKeys& keys, std::string_view stationFolder);

// Parses an Endpoint= URI; false with `problem` set when it names no receiver this program
// can use.
[[nodiscard]] bool ParseEndpointUri(std::string_view uri, EndpointAddress& address, std::string& problem);

// The topic a station publishes to: `topic` with each {station} replaced by `station`, whose
// '/', '+' and '#' become '_' so that a name cannot change the topic's levels.
[[nodiscard]] std::string TopicFor(std::string_view topic, std::string_view station);

}  // namespace report
