/*
 * Builds a label preview from the station's [Label] setup, its template, and either the last
 * passed write job or sample values. The same file prints that preview as a test label and prints
 * a chosen job's label again. Each action makes its own printer through PrinterOf and adds a
 * run-log line with the outcome. Only a reprint that happened is added to the audit trail.
 */
#include "engine/LabelActions.h"

#include "engine/JobContext.h"
#include "engine/JobSteps.h"
#include "engine/LabelStation.h"
#include "engine/StationAudit.h"
#include "label/LabelForm.h"
#include "label/SampleJob.h"
#include "record/ProductionRecord.h"
#include "record/UtcTime.h"

namespace {

// The jobs looked through for the last pass: a station whose recent jobs all failed shows
// sample values rather than reading its whole record.
constexpr int kPassSearchLimit = 1000;
// A drawn label's resolution on screen: a 62 mm label is some 490 pixels wide.
constexpr int kPictureDpi = 200;

// Keeps the first passed write that ForEachJob hands over. The callback returns false to stop once
// it has one, or after 1000 rows without one. A failed read gives none even when a pass was seen,
// so the preview falls back to sample values.
std::optional<record::JobRow> LastPass(record::CProductionRecord& record) {
  record::JobQuery query;
  query.Limit = 100;
  query.Station = record.Station();
  std::optional<record::JobRow> pass;
  int seen = 0;
  const auto read = record.ForEachJob(query, [&](const record::JobRow& row) {
    if (row.Kind == record::JobKind::Write && row.Result == record::JobResult::Pass) pass = row;
    return !pass && ++seen < kPassSearchLimit;
  });
  return read ? pass : std::nullopt;
}

// The printer `setup` names; null with `problem` set when there is none to print to.
std::unique_ptr<label::CLabelPrinter> PrinterOf(const label::LabelSetup& setup, std::string& problem) {
  // A setup that is off carries its own reason, which becomes the problem.
  if (!setup.On) {
    problem = setup.Problem;
    return nullptr;
  }
  auto printer = label::MakeLabelPrinter(setup.Printer, kLabelPrinterTimeoutMs);
  if (!printer) problem = "this program cannot print to that printer";
  return printer;
}

}  // namespace

LabelPreview ReadLabelPreview(JobContext& ctx) {
  LabelPreview preview;
  preview.Setup = ReadStationLabelSetup(ctx, true);
  if (!preview.Setup.On) {
    preview.Problem = preview.Setup.Problem;
    return preview;
  }
  const auto form = label::LoadLabelForm(preview.Setup.Printer.Kind, preview.Setup.TemplatePath);
  // When the template cannot be loaded, Label and Picture stay empty and only the problem is
  // filled.
  if (!form->Problem().empty()) {
    preview.Problem = form->Problem();
    return preview;
  }
  record::CProductionRecord* record = ctx.Record.Get();
  const std::optional<record::JobRow> pass = record ? LastPass(*record) : std::nullopt;
  if (pass) preview.Job = pass->Id;
  // With no record open, the sample is filled with the station name "station" and the current UTC
  // time.
  const record::JobRow job =
      pass ? *pass : label::SampleJob(record ? record->Station() : "station", utctime::FormatIso(utctime::NowMs()));
  const label::FilledDocument filled = form->Document(job);
  preview.Label = filled.Document;
  preview.Problem = filled.Problem;
  // The picture is kept only when Picture returned one and it tests true. Otherwise
  // preview.Picture stays empty.
  if (const auto picture = form->Picture(job, kPictureDpi); picture && *picture)
    preview.Picture = picture->Document.Bytes;
  return preview;
}

label::PrintAnswer PrintTestLabel(JobContext& ctx, const LabelPreview& preview) {
  std::string problem = preview.Problem;
  // A preview that already has a problem makes no printer. The answer is then Silent with that
  // problem, and no printer is contacted.
  const auto printer = problem.empty() ? PrinterOf(preview.Setup, problem) : nullptr;
  const label::PrintAnswer answer =
      printer ? printer->Print(preview.Label, 1) : label::PrintAnswer{label::PrinterState::Silent, problem};
  LogA(ctx, 0, "Test label: %s", {answer.Printed() ? std::string("printed") : answer.Answer});
  return answer;
}

label::ReprintOutcome ReprintJobLabel(JobContext& ctx, const record::JobRow& job, int copies) {
  const label::LabelSetup setup = ReadStationLabelSetup(ctx, true);
  std::string problem;
  const auto printer = PrinterOf(setup, problem);
  record::CProductionRecord* record = ctx.Record.Get();
  // The record's problem is used only when the setup gave none, so the first problem found is the
  // one reported.
  if (!record && problem.empty()) problem = ctx.Record.Problem();
  label::ReprintOutcome outcome{false, problem, {}};
  if (problem.empty()) {
    outcome = label::ReprintLabel(*record, job, *label::LoadLabelForm(setup.Printer.Kind, setup.TemplatePath), *printer,
                                  copies);
  }
  LogA(ctx, 0, "Label of job %s %s: %s",
       {std::to_string(job.Id), std::string(outcome.Reprinted ? "reprinted" : "not reprinted"), outcome.Message});
  // The audit call's result is ignored. The outcome is returned either way.
  if (outcome.Reprinted) (void)RecordAuditEvent(ctx, outcome.Audit);
  return outcome;
}
