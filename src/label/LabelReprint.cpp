/*
 * Reprints a passed job's label. It checks the copy count, reads the label's status from the
 * record, checks the job passed and its label may become Reprinted, fills the document from the
 * form and prints it, then marks the label Reprinted and builds an audit event. Each refusal
 * returns as a ReprintOutcome holding its reason and no audit event; a success carries the detail
 * the record also keeps.
 */
#include "label/LabelReprint.h"

#include "label/LabelSetup.h"
#include "record/ProductionRecord.h"
#include "record/RecordRules.h"

namespace label {
namespace {

ReprintOutcome NotReprinted(std::string why) { return {false, std::move(why), {}}; }

// What the record keeps of a reprint the printer took.
std::string ReprintDetail(int copies, const PrintAnswer& answer) {
  // E.g. 3 copies and an empty answer give "reprinted 3 copies; the printer answered ready".
  const std::string count = copies == 1 ? "1 copy" : std::to_string(copies) + " copies";
  return "reprinted " + count + "; the printer answered " + (answer.Answer.empty() ? "ready" : answer.Answer);
}

// Why the label of `job` cannot be reprinted, empty when it can.
std::string LabelProblem(const record::JobRow& job, const std::optional<record::LabelStatus>& label) {
  const std::string what = "job " + std::to_string(job.Id);
  // Only a write job that passed can have a label to reprint.
  if (job.Kind != record::JobKind::Write || job.Result != record::JobResult::Pass) return what + " did not pass";
  if (!label) return what + " has no label";
  // Whether the label's present state may move to Reprinted is left to the record's rules.
  if (!record::MayMarkLabel(label->State, record::LabelState::Reprinted)) {
    return "the label of " + what + " is " + std::string(record::LabelStateName(label->State)) +
           ": only a label that printed can be reprinted";
  }
  return {};
}

}  // namespace

ReprintOutcome ReprintLabel(record::CProductionRecord& record, const record::JobRow& job, const CLabelForm& form,
                            CLabelPrinter& printer, int copies) {
  if (copies < 1 || copies > kMaxCopies) {
    return NotReprinted("the number of copies must be from 1 to " + std::to_string(kMaxCopies));
  }
  const auto label = record.LabelOf(job.Id);
  if (!label) return NotReprinted(label.error().Message);
  if (std::string problem = LabelProblem(job, *label); !problem.empty()) return NotReprinted(std::move(problem));
  const FilledDocument filled = form.Document(job);
  if (!filled) return NotReprinted(filled.Problem);
  const PrintAnswer answer = printer.Print(filled.Document, copies);
  if (!answer.Printed()) return NotReprinted(answer.Answer);
  const std::string detail = ReprintDetail(copies, answer);
  // By here the copies have printed; if the record refuses the mark, the outcome still fails, and
  // its message says the label came out.
  if (auto marked = record.MarkLabel((*label)->Id, record::LabelState::Reprinted, detail); !marked) {
    return NotReprinted("the label printed again, but the record did not take it: " + marked.error().Message);
  }
  record::AuditEvent audit;
  audit.Kind = record::AuditKind::LabelReprint;
  audit.Field = "job " + std::to_string(job.Id);
  // The old value is the state read before marking, not a fresh read.
  audit.OldValue = record::LabelStateName((*label)->State);
  audit.NewValue = record::LabelStateName(record::LabelState::Reprinted);
  audit.Detail = detail;
  return {true, detail, std::move(audit)};
}

}  // namespace label
