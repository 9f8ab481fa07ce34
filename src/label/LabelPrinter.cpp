/*
 * Builds the printer an address names: the CUPS queue named by its host on libcups' default
 * server, or a ZPL printer at host and port.
 */
#include "label/LabelPrinter.h"

#include "label/CupsPrinter.h"
#include "label/ZplPrinter.h"

namespace label {

std::unique_ptr<CLabelPrinter> MakeLabelPrinter(const PrinterAddress& address, int timeoutMs) {
  const std::chrono::milliseconds timeout(timeoutMs);
  if (address.Kind == PrinterKind::Cups) {
    // E.g. a 3000 ms timeout gives the queue's job 30 s.
    return std::make_unique<CCupsPrinter>(address.Host, std::string(), timeout, timeout * kQueueJobTimeouts);
  }
  return std::make_unique<CZplPrinter>(address.Host, address.Port, timeout);
}

}  // namespace label
