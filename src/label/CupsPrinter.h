#pragma once

#include <chrono>
#include <string>

#include "label/LabelPrinter.h"

typedef struct _http_s http_t;

namespace label {

// A print queue of a CUPS server (the station's own, or the one CUPS_SERVER names), through
// libcups. Each Print connects, creates a job with the copies as its option, sends the PDF
// document, then follows the job until the server says it completed. A stopped queue, a job
// stopped, aborted or canceled, a queue that does not exist or takes no jobs, no server, or a
// job not completed before the job timeout is a fault; the job is then canceled, so that a
// label left pending never prints twice.
class CCupsPrinter : public CLabelPrinter {
 public:
  // `server`: a host name, or the path of the server's Unix socket; empty for libcups'
  // default (CUPS_SERVER, then client.conf, then the local server). `timeout` bounds the
  // connection and each request, `jobTimeout` the whole job.
  CCupsPrinter(std::string queue, std::string server, std::chrono::milliseconds timeout,
               std::chrono::milliseconds jobTimeout);
  PrintAnswer Print(const LabelDocument& document, int copies) override;

 private:
  // Creates the job and sends the document; the job's id, or 0 with `answer` set.
  int Submit(http_t* http, const LabelDocument& document, int copies, PrintAnswer& answer) const;
  // Waits for job `job` to end; Printed when completed.
  PrintAnswer Follow(http_t* http, int job) const;
  // The queue's fault when it is stopped, else nothing (Printed).
  PrintAnswer QueueFault(http_t* http) const;
  std::string Name() const { return "the print queue " + queue_; }

  const std::string queue_;
  const std::string server_;
  const std::chrono::milliseconds timeout_;
  const std::chrono::milliseconds jobTimeout_;
  std::string uri_;  // ipp://localhost/printers/QUEUE
};

}  // namespace label
