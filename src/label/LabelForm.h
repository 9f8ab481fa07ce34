#pragma once

#include <memory>
#include <optional>
#include <string>

#include "label/LabelPrinter.h"
#include "label/LabelSetup.h"
#include "record/RecordTypes.h"

namespace label {

// A job's label for its printer, or why it cannot be made (English, naming the field or line).
struct [[nodiscard]] FilledDocument {
  LabelDocument Document;
  std::string Problem;
  explicit operator bool() const { return Problem.empty(); }
};

// What makes a printer's document from a job that passed: a ZPL template for a ZPL printer
// (CLabelTemplate), a layout drawn to PDF for a print queue (CLabelLayout). Immutable once
// made; any thread.
class CLabelForm {
 public:
  virtual ~CLabelForm() = default;
  // Empty when the form can make labels; else why not.
  [[nodiscard]] virtual const std::string& Problem() const = 0;
  // The document of `job`, or why none can be made; never a label with a hole.
  virtual FilledDocument Document(const record::JobRow& job) const = 0;
  // The label of `job` drawn as a PNG of `dpi` dots per inch, for an engineer's eye; nothing
  // for a form whose printer draws the label itself (ZPL).
  virtual std::optional<FilledDocument> Picture(const record::JobRow& job, int dpi) const {
    (void)job, (void)dpi;
    return std::nullopt;
  }
};

// Reads the whole file at `path` into `text`; false with `problem` set when it cannot be
// read or is empty.
[[nodiscard]] bool ReadLabelFile(const std::string& path, std::string& text, std::string& problem);

// Reads the form file at `path` as the template of a `kind` printer; its Problem says why it
// cannot make labels (unreadable, empty, an unknown field, a wrong layout line).
[[nodiscard]] std::unique_ptr<CLabelForm> LoadLabelForm(PrinterKind kind, const std::string& path);

}  // namespace label
