/*
 * Prints a label document through a CUPS server over IPP. Print opens its own connection, Submit
 * creates a job and sends the PDF bytes, and Follow polls the job until it completes, stops or
 * runs past the job timeout. While waiting, Follow also asks QueueFault whether the queue itself
 * has stopped. Every outcome is a PrintAnswer whose message names the printer, and Print cancels
 * the job whenever the answer is not Printed.
 */
#include "label/CupsPrinter.h"

#include <cups/cups.h>

#include <memory>
#include <thread>

namespace label {
namespace {

// How often a job's state is asked while it waits or prints.
constexpr std::chrono::milliseconds kPollPause{100};

// Owners for the connection and the responses, so every early return closes or frees them.
struct HttpDeleter {
  void operator()(http_t* http) const { httpClose(http); }
};
struct IppDeleter {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

// cupsLastErrorString may give null, which cannot build a std::string; a fixed text takes its
// place.
std::string LastError() { return cupsLastErrorString() ? cupsLastErrorString() : "no answer"; }

// The text of attribute `name` in `response`, empty when it has none.
std::string TextOf(ipp_t* response, const char* name) {
  ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
  if (!attribute) return {};
  std::string text;
  // A multi-valued attribute is joined with ", "; empty values are skipped.
  for (int i = 0; i < ippGetCount(attribute); ++i) {
    const char* value = ippGetString(attribute, i, nullptr);
    if (!value || !*value) continue;
    if (!text.empty()) text += ", ";
    text += value;
  }
  return text;
}

// Asks `operation` about the queue (and job `job` when not 0) for `attributes`.
Ipp Ask(http_t* http, ipp_op_t operation, const std::string& uri, int job, const char* const* attributes, int count) {
  // cupsDoRequest frees the request itself, so only the response needs an owner; a null response
  // means no answer came.
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  if (job != 0) ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", count, nullptr, attributes);
  return Ipp(cupsDoRequest(http, request, "/"));
}

}  // namespace

CCupsPrinter::CCupsPrinter(std::string queue, std::string server, std::chrono::milliseconds timeout,
                           std::chrono::milliseconds jobTimeout)
    : queue_(std::move(queue)), server_(std::move(server)), timeout_(timeout), jobTimeout_(jobTimeout) {
  char uri[HTTP_MAX_URI];
  // Built once and used by every request; the queue is named by its path under /printers/.
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   queue_.c_str());
  uri_ = uri;
}

PrintAnswer CCupsPrinter::Print(const LabelDocument& document, int copies) {
  // An empty server_ falls back to the CUPS default server.
  const std::string server = server_.empty() ? cupsServer() : server_;
  const std::unique_ptr<http_t, HttpDeleter> http(httpConnect2(
      server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, static_cast<int>(timeout_.count()), nullptr));
  // A server that cannot be reached is reported as Silent before any job exists.
  if (!http) return {PrinterState::Silent, "the print server " + server + " cannot be reached"};
  // httpSetTimeout takes seconds: 1500 ms becomes 1.5.
  httpSetTimeout(http.get(), static_cast<double>(timeout_.count()) / 1000.0, nullptr, nullptr);
  PrintAnswer answer;
  const int job = Submit(http.get(), document, copies, answer);
  // A job of 0 means Submit has already filled in the answer.
  if (job == 0) return answer;
  answer = Follow(http.get(), job);
  // A label that was not printed is cancelled, so it cannot come out after the failure has been
  // reported.
  if (!answer.Printed()) cupsCancelJob2(http.get(), queue_.c_str(), job, 0);
  return answer;
}

int CCupsPrinter::Submit(http_t* http, const LabelDocument& document, int copies, PrintAnswer& answer) const {
  // Create-Job asked directly, so that the server's own status tells a missing queue.
  ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "label");
  ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", copies);
  const Ipp response(cupsDoRequest(http, request, "/"));
  // Statuses up to OK_EVENTS_COMPLETE are the successful ones; a missing job-id reads as 0 and
  // counts as a failure.
  const int job = cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE
                      ? ippGetInteger(ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER), 0)
                      : 0;
  if (job == 0) {
    const ipp_status_t status = cupsLastError();
    // A missing queue or one refusing jobs is Refused; any other failure is Silent.
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
      answer = {PrinterState::Refused, Name() + " does not exist"};
    } else if (status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS) {
      answer = {PrinterState::Refused, Name() + " takes no jobs: " + LastError()};
    } else {
      answer = {PrinterState::Silent, Name() + " took no job: " + LastError()};
    }
    return 0;
  }
  // Each of the three steps runs only when the one before succeeded; HTTP_STATUS_CONTINUE means
  // the server is waiting for more data.
  const bool sent = cupsStartDocument(http, queue_.c_str(), job, "label", CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE &&
                    cupsWriteRequestData(http, document.Bytes.data(), document.Bytes.size()) == HTTP_STATUS_CONTINUE &&
                    cupsFinishDocument(http, queue_.c_str()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
  if (!sent) {
    answer = {PrinterState::Silent, Name() + " did not take the label: " + LastError()};
    // The created job is cancelled so that it is not left waiting without a document.
    cupsCancelJob2(http, queue_.c_str(), job, 0);
    return 0;
  }
  return job;
}

PrintAnswer CCupsPrinter::QueueFault(http_t* http) const {
  static const char* const kAttributes[] = {"printer-state", "printer-state-message", "printer-state-reasons"};
  const Ipp response = Ask(http, IPP_OP_GET_PRINTER_ATTRIBUTES, uri_, 0, kAttributes, 3);
  if (!response) return {PrinterState::Silent, Name() + " did not answer: " + LastError()};
  // Only a stopped queue is a fault; Printed here just tells Follow to keep polling.
  if (ippGetInteger(ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM), 0) != IPP_PSTATE_STOPPED) {
    return {PrinterState::Printed, {}};
  }
  std::string reason = TextOf(response.get(), "printer-state-message");
  // When the queue gives no message, its state reason keywords are shown instead.
  if (reason.empty()) reason = TextOf(response.get(), "printer-state-reasons");
  return {PrinterState::Stopped, Name() + " is stopped: " + reason};
}

PrintAnswer CCupsPrinter::Follow(http_t* http, int job) const {
  static const char* const kAttributes[] = {"job-state", "job-state-reasons", "job-printer-state-message"};
  // Measured on the steady clock from the start of Follow, so clock changes cannot shorten or
  // stretch it.
  const auto deadline = std::chrono::steady_clock::now() + jobTimeout_;
  for (;;) {
    const Ipp response = Ask(http, IPP_OP_GET_JOB_ATTRIBUTES, uri_, job, kAttributes, 3);
    if (!response) return {PrinterState::Silent, Name() + " did not answer about the label: " + LastError()};
    const int state = ippGetInteger(ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM), 0);
    if (state == IPP_JSTATE_COMPLETED) return {PrinterState::Printed, {}};
    // In IPP, completed is numbered above stopped, canceled and aborted, so it is tested first;
    // every other state at or above stopped is final.
    if (state >= IPP_JSTATE_STOPPED) {
      std::string reason = TextOf(response.get(), "job-printer-state-message");
      if (reason.empty()) reason = TextOf(response.get(), "job-state-reasons");
      return {PrinterState::Stopped, Name() + " did not print the label: " + reason};
    }
    // A stopped queue ends the wait even while the job is still pending.
    if (auto fault = QueueFault(http); !fault.Printed()) return fault;
    // The deadline is checked only after the state has been read, so a job that completes at the
    // last poll is still reported as printed.
    if (std::chrono::steady_clock::now() >= deadline) {
      return {PrinterState::Silent,
              Name() + " did not print the label within " + std::to_string(jobTimeout_.count()) + " ms"};
    }
    std::this_thread::sleep_for(kPollPause);
  }
}

}  // namespace label
