/*
 * Builds the transport for a ReportSetup. The token, when TokenFile= is set, is read first, so a
 * failure returns null before any transport exists. HTTP gets the URL, and MQTT gets the host,
 * port, station-resolved topic and station name as user.
 */
#include "report/ReportTransport.h"

#include "report/HttpTransport.h"
#include "report/MqttTransport.h"
#include "sys/FileIo.h"

namespace report {
namespace {

// A token is one line; a file larger than this holds something else.
constexpr size_t kMaxTokenFile = 16 * 1024;

}  // namespace

bool ReadToken(const std::string& path, std::string& token, std::string& problem) {
  const std::optional<std::string> text = sys::ReadRegularFile(path, kMaxTokenFile);
  if (!text) {
    problem = "[Report] TokenFile=" + path + ": cannot be read";
    return false;
  }
  // Blanks and line ends are trimmed at both ends, so "abc\n" gives "abc", while "a\nb" keeps an
  // inner line end and fails.
  const auto first = text->find_first_not_of(" \t\r\n");
  if (first == std::string::npos) {
    problem = "[Report] TokenFile=" + path + ": holds no token";
    return false;
  }
  token = text->substr(first, text->find_last_not_of(" \t\r\n") - first + 1);
  if (token.find_first_of("\r\n") != std::string::npos) {
    problem = "[Report] TokenFile=" + path + ": holds more than one line";
    return false;
  }
  return true;
}

std::unique_ptr<CReportTransport> MakeReportTransport(const ReportSetup& setup, std::string_view station,
                                                      std::string& problem) {
  std::string token;
  // Without TokenFile= the token stays empty.
  if (!setup.TokenFile.empty() && !ReadToken(setup.TokenFile, token, problem)) return nullptr;
  if (setup.Endpoint.Kind == EndpointKind::Http) {
    return std::make_unique<CHttpTransport>(CHttpTransport::Options{
        setup.Endpoint.Url, std::move(token), setup.ClientCert, setup.ClientKey, setup.CaFile, {}});
  }
  CMqttTransport::Options options;
  options.Host = setup.Endpoint.Host;
  options.Port = setup.Endpoint.Port;
  options.Tls = setup.Endpoint.Tls;
  options.Topic = TopicFor(setup.Topic, station);
  options.User = std::string(station);
  options.Token = std::move(token);
  options.ClientCert = setup.ClientCert;
  options.ClientKey = setup.ClientKey;
  options.CaFile = setup.CaFile;
  return std::make_unique<CMqttTransport>(std::move(options));
}

}  // namespace report
