/*
 * Delivers each report as one POST through a single curl easy handle kept for the transport's
 * life. Deliver resets the handle, builds the headers with MakeHeaders, and points curl's body and
 * header callbacks at an Exchange on its own stack, so KeepBody keeps at most kAnswerLimit bytes
 * of the answer and KeepRetryAfter keeps the Retry-After value. A failed transfer becomes Retry
 * with curl's message; otherwise OutcomeOfStatus maps the status, and Retry-After is parsed only
 * for a retry. Each returned text passes through WithoutToken.
 */
#include "report/HttpTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <mutex>

#include "report/ReportSetup.h"

namespace report {
namespace {

// Of an answer's body, this much goes into the record.
constexpr size_t kAnswerLimit = 500;

// curl's global state, set up once before the first handle on any thread.
void InitCurl() {
  // call_once makes two transports built at once on different threads still run curl_global_init
  // only once.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Filled by the callbacks during one curl_easy_perform; its address is handed to curl only for
// that call.
struct Exchange {
  std::string Body;
  std::string RetryAfter;
};

size_t KeepBody(char* data, size_t size, size_t count, void* user) {
  auto& body = static_cast<Exchange*>(user)->Body;
  const size_t bytes = size * count;
  // The room left is kAnswerLimit minus what is kept, floored at zero: with 480 bytes kept, a
  // 100-byte chunk appends 20.
  body.append(data, std::min(bytes, kAnswerLimit - std::min(kAnswerLimit, body.size())));
  // The full count is returned even when bytes are dropped, because curl aborts the transfer when
  // a write callback returns less.
  return bytes;
}

size_t KeepRetryAfter(char* data, size_t size, size_t count, void* user) {
  constexpr std::string_view kName = "retry-after:";
  const std::string_view line(data, size * count);
  // A line no longer than the name, such as a bare "Retry-After:", is skipped; the name is
  // compared lowercased because header names are case-insensitive.
  if (line.size() > kName.size()) {
    std::string name(line.substr(0, kName.size()));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == kName) {
      // The value keeps its leading blanks, which ParseRetryAfter trims; only the trailing CR and
      // LF are cut here.
      std::string_view value = line.substr(kName.size());
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
      static_cast<Exchange*>(user)->RetryAfter = std::string(value);
    }
  }
  return size * count;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Headers = std::unique_ptr<curl_slist, SlistDeleter>;

Headers MakeHeaders(int64_t id, const std::string& token) {
  // "Expect:" keeps curl from waiting for a 100 Continue that a small receiver never sends.
  const std::string lines[] = {"Content-Type: application/json", "Expect:", "Idempotency-Key: " + std::to_string(id),
                               token.empty() ? std::string() : "Authorization: Bearer " + token};
  curl_slist* list = nullptr;
  for (const std::string& line : lines) {
    if (!line.empty()) list = curl_slist_append(list, line.c_str());
  }
  // The list must outlive curl_easy_perform, which it does as a local of Deliver.
  return Headers(list);
}

void SetFile(CURL* curl, CURLoption option, const std::string& file) {
  // An empty path sets nothing, leaving curl's default for that option.
  if (!file.empty()) curl_easy_setopt(curl, option, file.c_str());
}

}  // namespace

CHttpTransport::CHttpTransport(Options options) : options_(std::move(options)) {
  InitCurl();
  // curl_easy_init may give null; Deliver then answers Retry without trying.
  curl_ = curl_easy_init();
}

CHttpTransport::~CHttpTransport() { curl_easy_cleanup(curl_); }

DeliveryOutcome CHttpTransport::Deliver(int64_t id, std::string_view document) {
  if (!curl_) return {Outcome::Retry, "the HTTP client could not start", std::nullopt};
  // Clearing the previous report's options while curl keeps its open connections and TLS session
  // cache, which is what reusing the handle is for.
  curl_easy_reset(curl_);
  const Headers headers = MakeHeaders(id, options_.Token);
  Exchange exchange;
  // Starting empty lets the failure path tell whether curl wrote a message of its own.
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl_, CURLOPT_URL, options_.Url.c_str());
  curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is answered with its 3xx status, which OutcomeOfStatus counts as refused.
  curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.Timeout.count()));
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers.get());
  // curl does not copy this body and is given its size, so the view needs no terminating NUL but
  // must stay valid until perform returns.
  curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, document.data());
  curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(document.size()));
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, KeepBody);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, KeepRetryAfter);
  curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error);
  SetFile(curl_, CURLOPT_CAINFO, options_.CaFile);
  SetFile(curl_, CURLOPT_SSLCERT, options_.ClientCert);
  SetFile(curl_, CURLOPT_SSLKEY, options_.ClientKey);
  const CURLcode code = curl_easy_perform(curl_);
  if (code != CURLE_OK) {
    const std::string why = *error ? error : curl_easy_strerror(code);
    // The URL can carry the token, so the whole message is scrubbed.
    return {Outcome::Retry, WithoutToken("no answer from " + options_.Url + ": " + why), std::nullopt};
  }
  long status = 0;
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
  // For example "HTTP 503: busy", with the body cut at kAnswerLimit bytes.
  std::string answer = "HTTP " + std::to_string(status);
  if (!exchange.Body.empty()) answer += ": " + exchange.Body;
  const Outcome kind = OutcomeOfStatus(status);
  std::optional<std::chrono::seconds> retryAfter;
  if (kind == Outcome::Retry) {
    // The current time in whole seconds, scaled to the milliseconds ParseRetryAfter counts from.
    retryAfter = ParseRetryAfter(exchange.RetryAfter, static_cast<int64_t>(time(nullptr)) * 1000);
  }
  return {kind, WithoutToken(std::move(answer)), retryAfter};
}

std::string CHttpTransport::WithoutToken(std::string text) const {
  if (options_.Token.empty()) return text;
  // Each match becomes "***" and the search goes on from where it was replaced.
  for (auto at = text.find(options_.Token); at != std::string::npos; at = text.find(options_.Token, at)) {
    text.replace(at, options_.Token.size(), "***");
  }
  return text;
}

}  // namespace report
