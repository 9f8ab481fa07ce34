#include "engine/ReportStation.h"

#include <chrono>
#include <string>

#include "engine/JobContext.h"
#include "engine/JobSteps.h"
#include "port/MainWindowPort.h"
#include "port/UiUpdate.h"
#include "record/RecordLocation.h"
#include "record/UtcTime.h"
#include "report/ReportSetup.h"
#include "report/ReportTransport.h"
#include "settings/IniSettingBase.h"
#include "text/TextCodec.h"

namespace {

// How long a station's sender on a line's server waits, with nothing of its own to send,
// before it looks for the reports of stations that went away.
constexpr std::chrono::seconds kAdoptionPause{30};

report::ReportKeys ReadReportKeys(JobContext& ctx) {
  auto guard = ctx.Settings.Guard();
  const auto utf8 = [](const std::u16string& text) { return text::ToUtf8(text); };
  return {utf8(ctx.Settings.ReportEndpoint),  utf8(ctx.Settings.ReportTokenFile), utf8(ctx.Settings.ReportClientCert),
          utf8(ctx.Settings.ReportClientKey), utf8(ctx.Settings.ReportCaFile),    utf8(ctx.Settings.ReportTopic),
          utf8(ctx.Settings.ReportEnabled)};
}

void ReportReportsOff(JobContext& ctx, const std::string& problem) {
  SayFormatted(ctx, u"IDS_ERROR_REPORTS_OFF", {text::FromUtf8(problem)}, LINE_ERROR);
  LogA(ctx, 0, "Reports are off: %s", {problem});
}

// Turns the sender's rounds into window and run-log lines; on the sender's thread.
class CReportRounds {
 public:
  explicit CReportRounds(JobContext& ctx) : ctx_(ctx) {}

  // The lines first, then the backlog: whoever sees the backlog sees the round's lines.
  void operator()(const report::SenderState& state) {
    for (const std::string& refused : state.Refused) {
      SayFormatted(ctx_, u"IDS_ERROR_REPORT_REFUSED", {text::FromUtf8(refused)}, LINE_ERROR);
      LogA(ctx_, 0, "Report refused: %s", {refused});
    }
    ReportFault(state.Fault ? state.Answer : std::string());
    ctx_.Window.PostUiUpdate(UI_REPORTS, ReportBacklogArgument(state.Backlog.Pending, state.Backlog.Failed));
  }

 private:
  // A receiver that stays down is told once, not at every retry.
  void ReportFault(const std::string& fault) {
    if (fault == lastFault_) return;
    lastFault_ = fault;
    if (fault.empty()) return;
    SayFormatted(ctx_, u"IDS_WARN_REPORT_NOT_SENT", {text::FromUtf8(fault)}, LINE_WARNING);
    LogA(ctx_, 0, "Report not delivered: %s", {fault});
  }

  JobContext& ctx_;
  std::string lastFault_;
};

}  // namespace

void StartReports(JobContext& ctx) {
  const std::string folder = record::StationFolder(text::ToUtf8(ctx.State.ModuleDir));
  const report::ReportSetup setup = report::ReadReportSetup(ReadReportKeys(ctx), folder);
  if (!setup.On) {
    if (!setup.Problem.empty()) ReportReportsOff(ctx, setup.Problem);
    return;
  }
  std::string problem;
  std::unique_ptr<report::CReportTransport> transport =
      report::MakeReportTransport(setup, ctx.Record.StationName(), problem);
  if (!transport) {
    ReportReportsOff(ctx, problem);
    return;
  }
  ctx.Record.ReportTo(setup.Name);
  report::CReportSender::Options options;
  options.Endpoint = setup.Name;
  options.NowMs = [] { return utctime::NowMs(); };
  if (ctx.Record.OnServer()) options.IdlePause = kAdoptionPause;
  options.OnState = CReportRounds(ctx);
  ctx.Reports = std::make_unique<report::CReportSender>([&ctx] { return ctx.Record.Get(); }, std::move(transport),
                                                        std::move(options));
  ctx.Reports->Start();
  LogA(ctx, 0, "Jobs are reported to %s.", {setup.Name});
}

void StopReports(JobContext& ctx) {
  if (!ctx.Reports) return;
  ctx.Reports->RequestStop();
  ctx.Window.WaitServingEvents([&ctx] { return ctx.Reports->Finished(); });
  ctx.Reports->Stop();
  ctx.Reports.reset();
}
