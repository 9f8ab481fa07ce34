#pragma once

#include <memory>
#include <string>
#include <string_view>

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
};

// The outcome of one attempt. Answer says what the printer answered, for the record and
// the operator (English); empty when printed.
struct [[nodiscard]] PrintAnswer {
  PrinterState State = PrinterState::Silent;
  std::string Answer;
  bool Printed() const { return State == PrinterState::Printed; }
};

// A label printer: a ZPL printer on the network, later a print queue. Print blocks for at
// most the printer's timeout per exchange; one caller at a time (the label sender's thread).
class CLabelPrinter {
 public:
  virtual ~CLabelPrinter() = default;
  // Sends `copies` copies of the label `zpl`, checking that the printer is ready before and
  // after.
  virtual PrintAnswer Print(std::string_view zpl, int copies) = 0;
};

// The printer `address` names, answering within `timeout` milliseconds per exchange; null
// for a kind this program cannot print to yet.
[[nodiscard]] std::unique_ptr<CLabelPrinter> MakeLabelPrinter(const PrinterAddress& address, int timeoutMs);

}  // namespace label
