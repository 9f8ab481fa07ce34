#pragma once

#include <memory>
#include <string>

#include "label/LabelSetup.h"

namespace label {

// How a printer stands after an attempt to print a label.
enum class PrinterState {
  Printed,   // the printer took every copy and reported itself ready afterwards
  PaperOut,  // it reported no media (or no ribbon)
  HeadOpen,  // it reported its head open
  Paused,    // it reported itself paused
  Silent,    // it could not be reached or did not answer in time
  Cut,       // it closed the connection before the label was through
  Stopped,   // the print queue is stopped, or it stopped, aborted or canceled the job
  Refused,   // the print queue does not exist or takes no jobs
};

// What a label's template makes for its printer: the bytes the printer takes, and their kind.
enum class DocumentFormat {
  Zpl,  // ZPL text, for a ZPL printer
  Pdf,  // one PDF page of the label's size, for a print queue
  Png,  // a picture of the label, for the window's preview
};

struct LabelDocument {
  DocumentFormat Format = DocumentFormat::Zpl;
  std::string Bytes;
};

// The outcome of one attempt. Answer says what the printer answered, for the record and
// the operator (English); empty when printed.
struct [[nodiscard]] PrintAnswer {
  PrinterState State = PrinterState::Silent;
  std::string Answer;
  bool Printed() const { return State == PrinterState::Printed; }
};

// A label printer: a ZPL printer on the network or a print queue. Print blocks for at most
// the printer's timeout; one caller at a time (the label sender's thread).
class CLabelPrinter {
 public:
  virtual ~CLabelPrinter() = default;
  // Prints `copies` copies of `document`, made by the template of this printer's kind, and
  // answers only once the printer (or the queue) has them printed or failed them.
  virtual PrintAnswer Print(const LabelDocument& document, int copies) = 0;
};

// The printer `address` names, answering within `timeoutMs` milliseconds per exchange (a
// print queue's job gets kQueueJobTimeouts of them to be printed).
constexpr int kQueueJobTimeouts = 10;
[[nodiscard]] std::unique_ptr<CLabelPrinter> MakeLabelPrinter(const PrinterAddress& address, int timeoutMs);

}  // namespace label
