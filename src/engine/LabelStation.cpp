/*
 * Starts and stops the station's label sender and reports its rounds. StartLabels reads [Label]
 * under the settings lock and checks the template. It then hands the sender a record getter, a
 * printer, the form, and a CLabelReport. That report turns each round into message lines, run-log
 * lines and the pending count posted to the window. StopLabels asks the sender to stop and serves
 * window events until it has finished, and only then stops and destroys it.
 */
#include "engine/LabelStation.h"

#include <memory>
#include <string>

#include "engine/JobContext.h"
#include "engine/JobSteps.h"
#include "label/LabelForm.h"
#include "label/LabelSetup.h"
#include "port/MainWindowPort.h"
#include "port/UiUpdate.h"
#include "record/RecordLocation.h"
#include "settings/IniSettingBase.h"
#include "text/TextCodec.h"

namespace {

label::LabelKeys ReadLabelKeys(JobContext& ctx) {
  // The guard holds the settings lock while the four keys are copied as UTF-8.
  auto guard = ctx.Settings.Guard();
  return {text::ToUtf8(ctx.Settings.LabelPrinter), text::ToUtf8(ctx.Settings.LabelTemplate),
          text::ToUtf8(ctx.Settings.LabelCopies), text::ToUtf8(ctx.Settings.LabelEnabled)};
}

std::string PrinterName(const label::PrinterAddress& printer) {
  // A print queue is named by its host field alone. Any other printer is named by host and port
  // joined with a colon.
  if (printer.Kind == label::PrinterKind::Cups) return "the print queue " + printer.Host;
  return printer.Host + ":" + std::to_string(printer.Port);
}

void ReportLabelsOff(JobContext& ctx, const std::string& problem) {
  SayFormatted(ctx, u"IDS_ERROR_LABELS_OFF", {text::FromUtf8(problem)}, LINE_ERROR);
  LogA(ctx, 0, "Labels are off: %s", {problem});
}

// Turns the sender's rounds into window and run-log lines; on the sender's thread.
class CLabelReport {
 public:
  explicit CLabelReport(JobContext& ctx) : ctx_(ctx) {}

  // The lines first, then the count: whoever sees the count sees the round's lines.
  void operator()(const label::SenderState& state) {
    for (const std::string& problem : state.Failed) {
      SayFormatted(ctx_, u"IDS_ERROR_LABEL_CANNOT_PRINT", {text::FromUtf8(problem)}, LINE_ERROR);
      LogA(ctx_, 0, "Label cannot be printed: %s", {problem});
    }
    // A round with no printer fault passes an empty text. That clears lastFault_, so the next
    // fault is told again.
    ReportFault(state.PrinterFault ? state.Answer : std::string());
    ctx_.Window.PostUiUpdate(UI_LABELS, static_cast<std::intptr_t>(state.Pending));
  }

 private:
  // A printer that stays out of paper is told once, not at every retry.
  void ReportFault(const std::string& fault) {
    // Returning before the assignment keeps a repeated fault silent. An empty text is stored but
    // never shown.
    if (fault == lastFault_) return;
    lastFault_ = fault;
    if (fault.empty()) return;
    SayFormatted(ctx_, u"IDS_WARN_LABEL_NOT_PRINTED", {text::FromUtf8(fault)}, LINE_WARNING);
    LogA(ctx_, 0, "Label not printed: %s", {fault});
  }

  JobContext& ctx_;
  std::string lastFault_;
};

}  // namespace

label::LabelSetup ReadStationLabelSetup(JobContext& ctx, bool asked) {
  label::LabelKeys keys = ReadLabelKeys(ctx);
  // Forcing Enabled to "1" lets a reprint or test label go ahead while [Label] has labels
  // disabled.
  if (asked) keys.Enabled = "1";
  return label::ReadLabelSetup(keys, record::StationFolder(text::ToUtf8(ctx.State.ModuleDir)));
}

void StartLabels(JobContext& ctx) {
  const label::LabelSetup setup = ReadStationLabelSetup(ctx, false);
  if (!setup.On) {
    if (!setup.Problem.empty()) ReportLabelsOff(ctx, setup.Problem);
    return;
  }
  std::unique_ptr<label::CLabelForm> form = label::LoadLabelForm(setup.Printer.Kind, setup.TemplatePath);
  if (!form->Problem().empty()) {
    ReportLabelsOff(ctx, form->Problem());
    return;
  }
  ctx.Record.PrintLabels(true);
  label::CLabelSender::Options options;
  options.Copies = setup.Copies;
  options.OnState = CLabelReport(ctx);
  // The getter reads ctx.Record on each call rather than a pointer taken now.
  ctx.Labels = std::make_unique<label::CLabelSender>([&ctx] { return ctx.Record.Get(); },
                                                     label::MakeLabelPrinter(setup.Printer, kLabelPrinterTimeoutMs),
                                                     std::move(form), std::move(options));
  ctx.Labels->Start();
  LogA(ctx, 0, "Labels print on %s, %d per unit.", {PrinterName(setup.Printer), setup.Copies});
}

void StopLabels(JobContext& ctx) {
  if (!ctx.Labels) return;
  ctx.Labels->RequestStop();
  // Serving events while waiting lets a sender that is posting to the window finish. A plain
  // blocking wait on this thread could stall it.
  ctx.Window.WaitServingEvents([&ctx] { return ctx.Labels->Finished(); });
  ctx.Labels->Stop();
  ctx.Labels.reset();
}
