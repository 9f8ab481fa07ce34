#pragma once

#include <string>

#include "label/LabelForm.h"
#include "label/LabelPrinter.h"
#include "record/AuditTypes.h"
#include "record/RecordTypes.h"

namespace record {
class CProductionRecord;
}

namespace label {

// What a reprint did. Message is English: the detail the label now holds, or why nothing
// changed. Audit is the event for the trail once reprinted (the caller adds who acted).
struct [[nodiscard]] ReprintOutcome {
  bool Reprinted = false;
  std::string Message;
  record::AuditEvent Audit;
};

// Prints the label of `job` again, `copies` times, and marks it reprinted with the copies
// and the printer's answer. Nothing is printed or changed when `copies` is not from 1 to
// kMaxCopies, `job` is not a write job that passed, its label never printed (none, pending
// or failed: the label sender owns those), or the form cannot make it; nothing changes
// either when the printer does not print it. Blocks for the printer: never on the window
// thread. Any other thread; `printer` is used by one caller at a time.
ReprintOutcome ReprintLabel(record::CProductionRecord& record, const record::JobRow& job, const CLabelForm& form,
                            CLabelPrinter& printer, int copies);

}  // namespace label
