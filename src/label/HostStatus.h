#pragma once

#include <optional>
#include <string_view>

#include "label/LabelPrinter.h"

namespace label {

// A ZPL printer's answer to ~HS: three frames, each between STX (0x02) and ETX (0x03),
// followed by CR LF. The first frame's second and third fields are the paper-out and pause
// flags, the second frame's third and fourth the head-up and ribbon-out flags.
//
// Whether `answer` holds all three frames (more may follow: only the first three count).
bool IsCompleteHostStatus(std::string_view answer);
// What a complete answer says: Printed for a ready printer, else the first fault in the
// order paper out, head open, paused. Empty when the frames do not read as a host status.
std::optional<PrinterState> ReadHostStatus(std::string_view answer);

}  // namespace label
