#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "report/DeliveryPolicy.h"
#include "report/ReportSetup.h"

// A way to hand reports to the factory's systems: an HTTP(S) receiver or an MQTT broker.
namespace report {

class CReportTransport {
 public:
  virtual ~CReportTransport() = default;
  // Hands the report `document` of job `id` to the receiver once, blocking for at most the
  // transport's timeout. A receiver may get the same id again (after a try whose answer was
  // lost) and drops it by the id. One caller at a time (the report sender's thread).
  virtual DeliveryOutcome Deliver(int64_t id, std::string_view document) = 0;
};

// The transport `setup` names for station `station`, with its token read from TokenFile=;
// null with `problem` set (English, never the token) when the token file cannot be read or
// holds no token.
[[nodiscard]] std::unique_ptr<CReportTransport> MakeReportTransport(const ReportSetup& setup, std::string_view station,
                                                                    std::string& problem);

// The token in the file `path`: its text without surrounding blanks and line ends. False with
// `problem` set when the file cannot be read or holds none.
[[nodiscard]] bool ReadToken(const std::string& path, std::string& token, std::string& problem);

}  // namespace report
