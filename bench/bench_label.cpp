// Labels after a pass, with Google Benchmark; prints figures, asserts nothing.
//
// PassToLabel: a write job's record work (BeginWriteJob, MarkWritten, FinishJob with PASS,
// synchronous=FULL) on a record file with labels on, then the label sender is woken as a
// job wakes it. Figures per job, from FinishJob's return (the pass is committed):
// pass_to_send_ms, until the sender hands the filled label to the printer (its bytes leave
// after one status request answered over loopback); pass_to_printed_ms, until the printer's
// second status answer (the label is through). The printer is the tests' ZPL printer on a
// loopback port.
//
// JobRecordWork/{0,1,2}: the time of a write job's record work alone, one job after another
// while the label sender runs: 0 labels off, 1 on with a ready printer, 2 on with a printer
// that never answers (every attempt waits out its 3 s timeout, the labels pile up pending).
// The sender must not slow the jobs: the three figures should be alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "label/LabelSender.h"
#include "label/ZplPrinter.h"
#include "record/ProductionRecord.h"
#include "support/LoopbackPrinter.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
using Behaviour = CLoopbackPrinter::Behaviour;

constexpr char kTemplate[] = "^XA^FO20,20^A0N,30,30^FD{sn}^FS^FO20,60^FD{wifi_mac:colons}^FS^FO20,100^FD{imei}^FS^XZ";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The ZPL printer, timed: when the sender hands it each label and when the print ended.
class CTimedPrinter : public label::CLabelPrinter {
 public:
  explicit CTimedPrinter(int port) : printer_("127.0.0.1", port, std::chrono::milliseconds(3000)) {}

  label::PrintAnswer Print(const label::LabelDocument& document, int copies) override {
    {
      std::lock_guard lock(mutex_);
      sending_ = Clock::now();
    }
    auto answer = printer_.Print(document, copies);
    std::lock_guard lock(mutex_);
    printed_ = Clock::now();
    ++prints_;
    done_.notify_all();
    return answer;
  }

  // Waits until `count` prints ended; the times of the last one.
  std::pair<Clock::time_point, Clock::time_point> WaitForPrints(int count) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return prints_ >= count; });
    return {sending_, printed_};
  }

 private:
  label::CZplPrinter printer_;
  std::mutex mutex_;
  std::condition_variable done_;
  Clock::time_point sending_, printed_;
  int prints_ = 0;
};

// A record file in a fresh folder, labels on or off.
struct BenchRecord {
  explicit BenchRecord(bool labels) {
    auto opened = record::OpenProductionRecord(dir.File("production.db"), "bench");
    if (!opened.Record) throw std::runtime_error(opened.Error);
    Record = std::move(opened.Record);
    Record->PrintLabels(labels);
  }

  // One write job's record work with three values, passed.
  void PassJob(int n) {
    char mac[13];
    std::snprintf(mac, sizeof mac, "0011223%05X", n);
    const std::string sn = "SN" + std::to_string(100000 + n);
    const std::string imei = "490154" + std::to_string(20000000 + n);
    const std::vector<record::NewValue> values{{ItemId::DS, sn}, {ItemId::WM, mac}, {ItemId::IM, imei}};
    const auto job = Record->BeginWriteJob(values);
    if (!job) throw std::runtime_error(job.error().Message);
    for (const auto& value : values) (void)Record->MarkWritten(*job, value.Item);
    if (auto done = Record->FinishJob(*job, record::JobResult::Pass, 10, ""); !done) {
      throw std::runtime_error(done.error().Message);
    }
  }

  TempDir dir;
  std::unique_ptr<record::CProductionRecord> Record;
};

std::unique_ptr<label::CLabelSender> StartSender(BenchRecord& bench, std::unique_ptr<label::CLabelPrinter> printer) {
  label::CLabelSender::Options options;
  options.RetryPause = std::chrono::milliseconds(5000);
  auto sender =
      std::make_unique<label::CLabelSender>([&bench] { return bench.Record.get(); }, std::move(printer),
                                            std::make_unique<label::CLabelTemplate>(kTemplate), std::move(options));
  sender->Start();
  return sender;
}

void PassToLabel(benchmark::State& state) {
  CLoopbackPrinter loopback(Behaviour::Ready);
  BenchRecord bench(true);
  auto printer = std::make_unique<CTimedPrinter>(loopback.Port());
  CTimedPrinter* timed = printer.get();
  auto sender = StartSender(bench, std::move(printer));
  double toSend = 0, toPrinted = 0;
  int n = 0;
  for (auto _ : state) {
    bench.PassJob(++n);
    const auto passed = Clock::now();
    sender->Wake();
    const auto [sending, printed] = timed->WaitForPrints(n);
    toSend += Ms(sending - passed);
    toPrinted += Ms(printed - passed);
  }
  sender->Stop();
  state.counters["pass_to_send_ms"] = toSend / n;
  state.counters["pass_to_printed_ms"] = toPrinted / n;
}

void JobRecordWork(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  CLoopbackPrinter loopback(mode == 2 ? Behaviour::Silent : Behaviour::Ready);
  BenchRecord bench(mode != 0);
  std::unique_ptr<label::CLabelSender> sender;
  if (mode != 0) {
    sender = StartSender(
        bench, std::make_unique<label::CZplPrinter>("127.0.0.1", loopback.Port(), std::chrono::milliseconds(3000)));
  }
  int n = 0;
  double total = 0, worst = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    bench.PassJob(++n);
    const double ms = Ms(Clock::now() - start);
    total += ms;
    worst = std::max(worst, ms);
    if (sender) sender->Wake();
  }
  if (sender) sender->Stop();
  state.counters["job_record_ms"] = total / n;
  state.counters["worst_job_record_ms"] = worst;
  state.SetLabel(mode == 0 ? "labels off" : mode == 1 ? "ready printer" : "silent printer");
}

}  // namespace

BENCHMARK(PassToLabel)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(JobRecordWork)->Arg(0)->Arg(1)->Arg(2)->Iterations(100)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
