#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "items/ItemId.h"
#include "label/LabelForm.h"
#include "record/RecordTypes.h"

namespace label {

// A label's text, or why the label cannot be made (English, naming the field).
struct [[nodiscard]] FilledLabel {
  std::string Zpl;
  std::string Problem;
  explicit operator bool() const { return Problem.empty(); }
};

// What a value may hold: a ZPL printer takes "^" and "~" as commands; a drawn label only
// needs printable text.
enum class ValueRule { Zpl, DrawnText };

// A ZPL label (or a drawn label's text) with named fields in braces, filled from a job that
// passed:
//   {sn} {wifi_mac} {bt_mac} {lan_mac} {imei}   the job's values (MACs as 12 hex digits,
//                                               the IMEI with its check digit)
//   {wifi_mac:colons} {bt_mac:colons} {lan_mac:colons}   the MAC as AA:BB:CC:DD:EE:FF
//   {station} {date} {job}                      the job's station, its UTC day, its number
// A brace that does not open such a name ("{" then lower-case letters, "_" or ":" then
// "}") is kept as written. Immutable once made; any thread.
class CLabelTemplate : public CLabelForm {
 public:
  // Reads the template's fields; an unknown field name makes the template unusable (Problem).
  explicit CLabelTemplate(std::string_view zpl, ValueRule rule = ValueRule::Zpl);

  // A template that makes no label, for `problem`.
  [[nodiscard]] static CLabelTemplate Broken(std::string problem);

  // Empty when the template can be filled; else why not, naming the field.
  const std::string& Problem() const override { return problem_; }

  // The label of `job`. Fails, making no label, when the template has a problem, when a
  // field's item is one the job did not write (never a label with a hole), or when a value
  // holds a control character or, under ValueRule::Zpl, "^" or "~", which the printer would
  // take as a command.
  FilledLabel Fill(const record::JobRow& job) const;
  // Fill's text as a ZPL document.
  FilledDocument Document(const record::JobRow& job) const override;

 private:
  enum class Source { Item, ItemWithColons, Station, Date, Job };
  struct Field {
    size_t Offset;  // where it stood in the template
    size_t Length;
    Source From;
    ItemId Item;
    std::string Name;
  };
  [[nodiscard]] std::optional<std::string> ValueOf(const Field& field, const record::JobRow& job,
                                                   std::string& problem) const;

  std::string zpl_;
  ValueRule rule_;
  std::vector<Field> fields_;
  std::string problem_;
};

// Reads the template file at `path`; its Problem says why when the file cannot be read or
// names an unknown field.
[[nodiscard]] CLabelTemplate LoadLabelTemplate(const std::string& path);

}  // namespace label
