#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "label/LabelPrinter.h"
#include "label/LabelReprint.h"
#include "label/LabelSetup.h"
#include "record/RecordTypes.h"

struct JobContext;

// What an engineer does with labels by hand: look at the label the template makes, print a
// test label, print a passed unit's label again. Each reads [Label] afresh (whatever
// Enabled= says) and makes a printer of its own, apart from the label sender's.

// The label as Setting > Label shows it.
struct LabelPreview {
  label::LabelSetup Setup;     // Setup.Problem: a key of [Label] that is wrong
  std::string Problem;         // English: why no label can be made (a key, the template, a value)
  label::LabelDocument Label;  // the label as its printer gets it (ZPL text, a PDF page), when there is no problem
  std::string Picture;         // a print queue's label drawn as a PNG; empty for ZPL, which its printer draws
  std::optional<int64_t> Job;  // the job whose values fill it; none: sample values
};

// The station's template filled with the values of its last write job that passed, or with
// sample values when it has none (or no record is open). Any thread; reads the record briefly.
[[nodiscard]] LabelPreview ReadLabelPreview(JobContext& ctx);

// Sends the preview's label once to its printer and returns the printer's answer; refused
// (Silent, with the preview's problem) when it has one. Adds a run-log line. Blocks for the
// printer: never on the window thread.
[[nodiscard]] label::PrintAnswer PrintTestLabel(JobContext& ctx, const LabelPreview& preview);

// Prints `job`'s label again (see label::ReprintLabel) on the station's printer with its
// template, and adds the reprint to the audit trail under the station's operator and
// engineer, with a run-log line either way. Blocks for the printer: never on the window
// thread; any other.
[[nodiscard]] label::ReprintOutcome ReprintJobLabel(JobContext& ctx, const record::JobRow& job, int copies);
