// What the production record adds to one device job, through the real write job: an armed
// Auto station (the window, its monitor and jobs) on a simulated bus without latency writes
// devices with all five items from Auto ranges, Reboot off, one after another. Once with the
// record as a station has it (production.db, synchronous=FULL), every call into it timed,
// and once without it: a record that stores nothing and finds nothing issued. Prints the
// time spent in the record per job, the job times of both runs and their difference; asserts
// nothing.
#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/QuendrixDlg.h"
#include "bus/BusControl.h"
#include "record/ProductionRecord.h"
#include "support/BenchStation.h"
#include "text/TextCodec.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace record;

// Devices per run. Both runs attach the same count so that their medians compare like with like; a
// stall ends a run early and leaves fewer figures.
constexpr int kDevices = 60;

// clang-format off
const std::pair<const char*, const char*> kSettings[] = {
    {"AUTO", "1"}, {"Reboot", "0"}, {"LogLevel", "1"},
    {"DSWR", "1"}, {"DSAI", "1"}, {"DSSS", "SN0001"}, {"DSSC", "SN0001"}, {"DSSD", "SN0999"},
    {"DSST", "999"}, {"DSSR", "999"},
    {"WMWR", "1"}, {"WMAI", "1"}, {"WMSS", "001122330000"}, {"WMSC", "001122330000"}, {"WMSD", "0011223303FF"},
    {"WMST", "1024"}, {"WMSR", "1024"},
    {"BMWR", "1"}, {"BMAI", "1"}, {"BMSS", "001122340000"}, {"BMSC", "001122340000"}, {"BMSD", "0011223403FF"},
    {"BMST", "1024"}, {"BMSR", "1024"},
    {"LMWR", "1"}, {"LMAI", "1"}, {"LMSS", "001122350000"}, {"LMSC", "001122350000"}, {"LMSD", "0011223503FF"},
    {"LMST", "1024"}, {"LMSR", "1024"},
    {"IMWR", "1"}, {"IMAI", "1"}, {"IMSS", "49015420320000"}, {"IMSC", "49015420320000"},
    {"IMSD", "49015420320999"}, {"IMST", "1000"}, {"IMSR", "1000"},
};
// clang-format on

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The real record with every call's time added up, so that the record's share of a job is
// measured where it is spent rather than as a difference of two noisy totals.
class CTimedRecord : public CProductionRecord {
 public:
  // Takes ownership of the real record. Every override forwards to it, and the answer, including
  // any failure, comes back unchanged.
  explicit CTimedRecord(std::unique_ptr<CProductionRecord> record) : Record(std::move(record)) {}

  // The time spent in the record since the last call, in ms.
  double TakeMs() { return static_cast<double>(Nanoseconds.exchange(0)) / 1e6; }

  // The const accessors and the two setters (PrintLabels, ReportTo) forward without timing. Every
  // call that returns a Result goes through Timed, so only those calls add to the total.
  const std::string& Station() const override { return Record->Station(); }
  bool Writable() const override { return Record->Writable(); }
  // Each lambda captures its arguments by reference and runs at once inside Timed, so nothing
  // outlives the call.
  Result<std::vector<JobRow>> MarkInterruptedJobs() override {
    return Timed([&] { return Record->MarkInterruptedJobs(); });
  }
  Result<int64_t> BeginWriteJob(const std::vector<NewValue>& values, std::string_view operatorId) override {
    return Timed([&] { return Record->BeginWriteJob(values, operatorId); });
  }
  Result<int64_t> BeginReadJob(std::string_view operatorId) override {
    return Timed([&] { return Record->BeginReadJob(operatorId); });
  }
  using CProductionRecord::BeginReadJob;
  using CProductionRecord::BeginWriteJob;
  // The using-declarations just above keep the base class's other overloads of these names
  // visible. Declaring an override by itself would hide them from callers that hold a
  // CTimedRecord.
  Result<void> MarkWritten(int64_t job, ItemId item) override {
    return Timed([&] { return Record->MarkWritten(job, item); });
  }
  Result<void> SetValueNote(int64_t job, ItemId item, ValueNote note) override {
    return Timed([&] { return Record->SetValueNote(job, item, note); });
  }
  using CProductionRecord::FinishJob;
  // Only this five-argument FinishJob is timed. Other overloads reached through the
  // using-declaration end up here only if the base class routes them to it.
  Result<void> FinishJob(int64_t job, JobResult result, int64_t elapsedMs, std::string_view detail,
                         uint32_t keptItems) override {
    return Timed([&] { return Record->FinishJob(job, result, elapsedMs, detail, keptItems); });
  }
  Result<std::optional<IssuedHolder>> FindIssued(ItemId item, std::string_view value) override {
    return Timed([&] { return Record->FindIssued(item, value); });
  }
  Result<std::optional<RecoveryMatch>> FindInterruptedMatch(const DeviceValues& device) override {
    return Timed([&] { return Record->FindInterruptedMatch(device); });
  }
  Result<void> CompleteRecovered(int64_t job) override {
    return Timed([&] { return Record->CompleteRecovered(job); });
  }
  Result<void> ResumeInterrupted(int64_t job) override {
    return Timed([&] { return Record->ResumeInterrupted(job); });
  }
  Result<Counters> ReadCounters(CounterScope scope) override {
    return Timed([&] { return Record->ReadCounters(scope); });
  }
  Result<void> ResetCounters() override {
    return Timed([&] { return Record->ResetCounters(); });
  }
  Result<std::vector<JobRow>> ListJobs(const JobQuery& query) override {
    return Timed([&] { return Record->ListJobs(query); });
  }
  Result<std::vector<JobRow>> SearchJobs(std::string_view text, int limit) override {
    return Timed([&] { return Record->SearchJobs(text, limit); });
  }
  Result<RecordSummary> ReadSummary() override {
    return Timed([&] { return Record->ReadSummary(); });
  }
  Result<std::vector<std::string>> CheckIntegrity(CheckDepth depth) override {
    return Timed([&] { return Record->CheckIntegrity(depth); });
  }
  bool HasPool() const override { return Record->HasPool(); }
  Result<std::vector<PoolRange>> ReadPool() override {
    return Timed([&] { return Record->ReadPool(); });
  }
  Result<void> SetPoolRange(ItemId item, std::string_view start, std::string_view end) override {
    return Timed([&] { return Record->SetPoolRange(item, start, end); });
  }
  Result<std::vector<PoolValue>> TakeFromPool(const std::vector<ItemId>& items) override {
    return Timed([&] { return Record->TakeFromPool(items); });
  }
  Result<void> ReturnHeldValues() override {
    return Timed([&] { return Record->ReturnHeldValues(); });
  }
  Result<AuditEntry> AppendAudit(const AuditEvent& event) override {
    return Timed([&] { return Record->AppendAudit(event); });
  }
  Result<std::vector<AuditEntry>> ListAudit(const AuditQuery& query) override {
    return Timed([&] { return Record->ListAudit(query); });
  }
  Result<std::vector<std::string>> VerifyAudit(const std::optional<std::string>& station) override {
    return Timed([&] { return Record->VerifyAudit(station); });
  }
  // Switching label printing or the report endpoint goes straight through, so it does not count as
  // record time.
  void PrintLabels(bool on) override { Record->PrintLabels(on); }
  Result<std::vector<PendingLabel>> ListPendingLabels(int limit) override {
    return Timed([&] { return Record->ListPendingLabels(limit); });
  }
  Result<void> MarkLabel(int64_t label, LabelState state, std::string_view detail) override {
    return Timed([&] { return Record->MarkLabel(label, state, detail); });
  }
  Result<std::optional<LabelStatus>> LabelOf(int64_t job) override {
    return Timed([&] { return Record->LabelOf(job); });
  }
  void ReportTo(std::optional<std::string> endpoint) override { Record->ReportTo(std::move(endpoint)); }
  Result<std::vector<PendingReport>> ListPendingReports(std::string_view endpoint, int limit) override {
    return Timed([&] { return Record->ListPendingReports(endpoint, limit); });
  }
  Result<void> MarkReport(int64_t job, std::string_view endpoint, DeliveryState state, std::string_view answer,
                          std::string_view nextAttempt) override {
    return Timed([&] { return Record->MarkReport(job, endpoint, state, answer, nextAttempt); });
  }
  Result<void> MarkReports(std::string_view endpoint, const std::vector<ReportMark>& marks) override {
    return Timed([&] { return Record->MarkReports(endpoint, marks); });
  }
  Result<void> RetryReport(int64_t job, const std::optional<std::string>& endpoint) override {
    return Timed([&] { return Record->RetryReport(job, endpoint); });
  }
  Result<std::vector<ReportDelivery>> ListReports(const ReportQuery& query) override {
    return Timed([&] { return Record->ListReports(query); });
  }
  Result<std::vector<ReportDelivery>> ReportsOf(int64_t job) override {
    return Timed([&] { return Record->ReportsOf(job); });
  }
  Result<std::vector<ReportDelivery>> ReportsOfJobs(const std::vector<int64_t>& jobs) override {
    return Timed([&] { return Record->ReportsOfJobs(jobs); });
  }
  Result<ReportBacklog> CountReports(std::string_view endpoint) override {
    return Timed([&] { return Record->CountReports(endpoint); });
  }
  // Untimed like the other const queries.
  bool NeedsRecovery() const override { return Record->NeedsRecovery(); }

 private:
  // Measures any call and returns its result. invoke_result_t gives the wrapper the call's exact
  // Result type. A failing call is timed as well, so failures count towards the record's share.
  template <typename Call>
  std::invoke_result_t<Call> Timed(Call call) {
    const auto start = Clock::now();
    auto answer = call();
    // For example, a call of 1.5 ms adds 1,500,000 here, and TakeMs turns that back into 1.5 by
    // dividing by 1e6.
    Nanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    return answer;
  }

  // Owned here. Once the window adopts this wrapper, its lifetime is the window's.
  std::unique_ptr<CProductionRecord> Record;
  // Atomic, so this addition and the exchange in TakeMs stay consistent even if record calls and
  // the bench loop run on different threads.
  std::atomic<int64_t> Nanoseconds{0};
};

// A station without a record: every call succeeds at once, nothing is ever issued, no
// device matches an interrupted job.
class CNoRecord : public CProductionRecord {
 public:
  // Uses the same station name, "bench", that main passes when it opens the real record.
  const std::string& Station() const override { return Name; }
  bool Writable() const override { return true; }
  Result<std::vector<JobRow>> MarkInterruptedJobs() override { return std::vector<JobRow>(); }
  // Job ids start at 1 and go up by one per begun job. Read and write jobs share the counter, so
  // an id never repeats within a run.
  Result<int64_t> BeginWriteJob(const std::vector<NewValue>&, std::string_view) override { return int64_t{++LastJob}; }
  Result<int64_t> BeginReadJob(std::string_view) override { return int64_t{++LastJob}; }
  using CProductionRecord::BeginReadJob;
  using CProductionRecord::BeginWriteJob;
  Result<void> MarkWritten(int64_t, ItemId) override { return {}; }
  Result<void> SetValueNote(int64_t, ItemId, ValueNote) override { return {}; }
  using CProductionRecord::FinishJob;
  Result<void> FinishJob(int64_t, JobResult, int64_t, std::string_view, uint32_t) override { return {}; }
  // An empty optional means no value has been issued before, so no write is ever turned away as a
  // duplicate.
  Result<std::optional<IssuedHolder>> FindIssued(ItemId, std::string_view) override {
    return std::optional<IssuedHolder>();
  }
  // No device ever matches, so each attached device is handled as a new one rather than as
  // recovery of an interrupted job.
  Result<std::optional<RecoveryMatch>> FindInterruptedMatch(const DeviceValues&) override {
    return std::optional<RecoveryMatch>();
  }
  Result<void> CompleteRecovered(int64_t) override { return {}; }
  Result<void> ResumeInterrupted(int64_t) override { return {}; }
  Result<Counters> ReadCounters(CounterScope) override { return Counters(); }
  Result<void> ResetCounters() override { return {}; }
  Result<std::vector<JobRow>> ListJobs(const JobQuery&) override { return std::vector<JobRow>(); }
  Result<std::vector<JobRow>> SearchJobs(std::string_view, int) override { return std::vector<JobRow>(); }
  Result<RecordSummary> ReadSummary() override { return RecordSummary(); }
  Result<std::vector<std::string>> CheckIntegrity(CheckDepth) override { return std::vector<std::string>(); }
  // With no pool, the pool calls below fail with Refused rather than hand out values.
  bool HasPool() const override { return false; }
  Result<std::vector<PoolRange>> ReadPool() override { return Failure(ErrorKind::Refused, {}); }
  Result<void> SetPoolRange(ItemId, std::string_view, std::string_view) override {
    return Failure(ErrorKind::Refused, {});
  }
  Result<std::vector<PoolValue>> TakeFromPool(const std::vector<ItemId>&) override {
    return Failure(ErrorKind::Refused, {});
  }
  Result<void> ReturnHeldValues() override { return {}; }
  Result<AuditEntry> AppendAudit(const AuditEvent&) override { return AuditEntry(); }
  Result<std::vector<AuditEntry>> ListAudit(const AuditQuery&) override { return std::vector<AuditEntry>(); }
  Result<std::vector<std::string>> VerifyAudit(const std::optional<std::string>&) override {
    return std::vector<std::string>();
  }
  void PrintLabels(bool) override {}
  Result<std::vector<PendingLabel>> ListPendingLabels(int) override { return std::vector<PendingLabel>(); }
  // Marking a label or a report is refused. The listing calls return nothing pending, so nothing
  // ever calls for a mark.
  Result<void> MarkLabel(int64_t, LabelState, std::string_view) override { return Failure(ErrorKind::Refused, {}); }
  Result<std::optional<LabelStatus>> LabelOf(int64_t) override { return std::optional<LabelStatus>(); }
  void ReportTo(std::optional<std::string>) override {}
  Result<std::vector<PendingReport>> ListPendingReports(std::string_view, int) override {
    return std::vector<PendingReport>();
  }
  Result<void> MarkReport(int64_t, std::string_view, DeliveryState, std::string_view, std::string_view) override {
    return Failure(ErrorKind::Refused, {});
  }
  Result<void> MarkReports(std::string_view, const std::vector<ReportMark>&) override {
    return Failure(ErrorKind::Refused, {});
  }
  Result<void> RetryReport(int64_t, const std::optional<std::string>&) override {
    return Failure(ErrorKind::Refused, {});
  }
  Result<std::vector<ReportDelivery>> ListReports(const ReportQuery&) override { return std::vector<ReportDelivery>(); }
  Result<std::vector<ReportDelivery>> ReportsOf(int64_t) override { return std::vector<ReportDelivery>(); }
  Result<std::vector<ReportDelivery>> ReportsOfJobs(const std::vector<int64_t>&) override {
    return std::vector<ReportDelivery>();
  }
  Result<ReportBacklog> CountReports(std::string_view) override { return ReportBacklog(); }
  // No recovery is ever due, so the window starts without one.
  bool NeedsRecovery() const override { return false; }

 private:
  std::string Name = "bench";
  // Atomic like the timed record's counter, since begin calls may come from another thread.
  std::atomic<int64_t> LastJob{0};
};

// Serves the window as its event loop would until the condition holds; false after a
// generous limit (the line stalled).
bool ServeUntil(const std::function<bool()>& condition) {
  // The limit is counted from this call, 10 s for each wait, not for the whole run.
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
  // The condition is checked before any events are processed, so one that already holds returns at
  // once.
  while (!condition()) {
    if (Clock::now() > limit) return false;
    // Delivers queued events and signals, which is how the job's progress reaches the state this
    // loop watches.
    QApplication::processEvents();
    // Polling every 200 µs keeps the loop from spinning. It also limits how precisely a start or
    // end is seen to about 0.2 ms.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// One entry per finished job. In the timed run both vectors grow together; in the run without the
// record, RecordMs stays empty.
struct LineFigures {
  std::vector<double> JobMs;     // job claimed to job ended, as the window sees it
  std::vector<double> RecordMs;  // spent in the record per device (timed run only)
};

// An armed station writes kDevices devices, each attached once the previous one is done
// and the monitor saw the bus empty. `timed` is the adopted record when it is timed.
LineFigures RunLine(std::unique_ptr<CProductionRecord> record, CTimedRecord* timed) {
  // Each run gets its own station folder built from kSettings, which is removed at the end of
  // RunLine.
  const std::string station = MakeBenchStation(kSettings);
  devsim::CBusControl bus{devsim::CBusStore(station + "bus/")};
  // Zero bus latency leaves the program's own work, the record included, as the job time.
  bus.SetLatencies(*devsim::LatencyProfileNamed("zero"));
  MainWindowDialogs dialogs = MainWindowDialogs::Interactive();
  // Message boxes are printed rather than shown, so no dialog waits for a click and stalls the
  // line.
  dialogs.MessageBox = [](QWidget*, const QString& text, const QString&, MessageIcon) {
    std::printf("message box: %s\n", text.toUtf8().constData());
  };
  LineFigures figures;
  {
    CQuendrixDlg window(dialogs);
    // The window takes ownership of the record. `timed` points into it and is used only inside
    // this scope.
    window.Context().Record.Adopt(std::move(record));
    // If start-up or arming fails, the whole bench ends with exit code 1.
    if (!window.StartUp(text::FromUtf8(station)) || !window.ArmAtStart()) std::exit(1);
    const SharedJobState& state = window.Context().State;
    for (int i = 0; i < kDevices; ++i) {
      // Discards record time spent before this device, such as start-up calls on the first pass
      // and the detach wait on later ones.
      if (timed) (void)timed->TakeMs();
      const auto device = bus.Attach(devsim::DeviceMode::Loader);
      // The timer starts only once the window reports busy, so the delay before the job is
      // claimed, up to one poll, is not counted in JobMs.
      if (!device || !ServeUntil([&] { return state.Control.IsBusy(); })) break;
      const Clock::time_point start = Clock::now();
      if (!ServeUntil([&] { return !state.Control.IsBusy(); })) break;
      figures.JobMs.push_back(Ms(Clock::now() - start));
      // Record time runs from attach to the job's end, so it may include calls made before the
      // claim that JobMs leaves out.
      if (timed) figures.RecordMs.push_back(timed->TakeMs());
      bus.Detach(device->Id);
      // Waiting until the monitor sees an empty bus makes the next attach a fresh device rather
      // than one still in place.
      if (!ServeUntil([&] { return state.NoDevice.load(); })) break;
    }
    window.close();
  }
  fs::remove_all(station);
  return figures;
}

// Works on its own copy. An empty list gives 0. For an even count it takes the upper middle: with
// 60 values, index 30.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void Print(const char* what, std::vector<double> values) {
  // A run with no figures is reported rather than indexed.
  if (values.empty()) return (void)std::printf("%-58s no figures: the line stalled\n", what);
  std::sort(values.begin(), values.end());
  // The p95 index is size*95/100. With 60 values that is index 57, the 58th smallest.
  std::printf("%-58s median %7.2f  p95 %7.2f  max %7.2f ms  (%zu devices)\n", what, values[values.size() / 2],
              values[values.size() * 95 / 100], values.back(), values.size());
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // mkdtemp replaces the trailing XXXXXX in place, so the template needs a writable copy.
  const std::string folder = (fs::temp_directory_path() / "bench-record-job-XXXXXX").string();
  std::string dbFolder = folder;
  // If no folder can be created, main returns 1 before anything runs.
  if (!mkdtemp(dbFolder.data())) return 1;
  auto opened = OpenProductionRecord(dbFolder + "/production.db", "bench");
  // On failure, prints the opening error and returns 1 through the comma operator.
  if (!opened.Record) return std::printf("%s\n", opened.Error.c_str()), 1;
  auto timed = std::make_unique<CTimedRecord>(std::move(opened.Record));
  // A raw pointer kept before ownership moves. It stays valid only while the second RunLine's
  // window holds the record.
  CTimedRecord* timing = timed.get();

  std::printf("%d devices per run, Auto mode, all five items, Reboot off, zero-latency bus, record in %s\n", kDevices,
              dbFolder.c_str());
  // The run without the record goes first. Each run builds and removes its own station.
  const LineFigures without = RunLine(std::make_unique<CNoRecord>(), nullptr);
  const LineFigures with = RunLine(std::move(timed), timing);
  Print("spent in the record per device job (synchronous=FULL)", with.RecordMs);
  Print("device job with the record", with.JobMs);
  Print("device job without the record", without.JobMs);
  // A positive figure means the device job took longer with the record.
  std::printf("%-58s %7.2f ms\n", "difference of the medians", Median(with.JobMs) - Median(without.JobMs));
  fs::remove_all(dbFolder);
  return 0;
}
