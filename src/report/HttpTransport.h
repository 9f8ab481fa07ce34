#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "report/ReportTransport.h"

typedef void CURL;

namespace report {

// POSTs each report to one URL through libcurl: Content-Type application/json, the job's id
// as Idempotency-Key, the bearer token when there is one. Only http and https, the
// receiver's certificate always checked (against CaFile when set), no redirect followed.
// The answer's status decides the outcome (OutcomeOfStatus); a failure to connect, TLS
// trouble or an answer slower than Timeout retries. No text it gives holds the token.
class CHttpTransport : public CReportTransport {
 public:
  struct Options {
    std::string Url;
    std::string Token;  // empty: no Authorization header
    std::string ClientCert, ClientKey, CaFile;
    std::chrono::milliseconds Timeout{10000};  // the whole exchange, connecting included
  };

  explicit CHttpTransport(Options options);
  ~CHttpTransport() override;
  CHttpTransport(const CHttpTransport&) = delete;
  CHttpTransport& operator=(const CHttpTransport&) = delete;

  DeliveryOutcome Deliver(int64_t id, std::string_view document) override;

 private:
  // `text` with every occurrence of the token blanked out.
  std::string WithoutToken(std::string text) const;

  const Options options_;
  CURL* curl_ = nullptr;  // kept between reports for its connection and TLS session
};

}  // namespace report
