// What reporting adds to a station, on the real record (a SQLite file, synchronous=FULL as a
// station has it) and the tests' loopback HTTP receiver:
// 1. the record's work per write job (begin, one value written, the result) without an
//    endpoint and with one, where the result also adds the job's pending report;
// 2. how fast a backlog drains: N finished jobs pending (10,000 unless argv[1] says), then
//    the report sender started, timed until nothing is pending.
// Prints the figures; asserts nothing.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "record/ProductionRecord.h"
#include "record/UtcTime.h"
#include "report/HttpTransport.h"
#include "report/ReportSender.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kJobsTimed = 300;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::unique_ptr<record::CProductionRecord> Open(const TempDir& dir, const std::string& name) {
  auto opened = record::OpenProductionRecord(dir.File(name), "bench");
  if (!opened.Record) {
    std::fprintf(stderr, "cannot open the record: %s\n", opened.Error.c_str());
    std::exit(1);
  }
  return std::move(opened.Record);
}

// Runs `count` passing jobs of one serial number each; false when the record refused one.
bool RunJobs(record::CProductionRecord& record, int count, int first) {
  for (int i = 0; i < count; ++i) {
    const std::string sn = "SN" + std::to_string(first + i);
    auto job = record.BeginWriteJob({{ItemId::DS, sn}});
    if (!job || !record.MarkWritten(*job, ItemId::DS) || !record.FinishJob(*job, record::JobResult::Pass, 10, "")) {
      return false;
    }
  }
  return true;
}

double MsPerJob(record::CProductionRecord& record, std::optional<std::string> endpoint) {
  record.ReportTo(std::move(endpoint));
  const auto start = Clock::now();
  if (!RunJobs(record, kJobsTimed, 0)) std::exit(1);
  return Ms(Clock::now() - start) / kJobsTimed;
}

}  // namespace

int main(int argc, char** argv) {
  const int backlog = argc > 1 ? std::atoi(argv[1]) : 10000;
  TempDir dir;
  CLoopbackHttpServer receiver;

  auto plain = Open(dir, "plain.db");
  auto reporting = Open(dir, "reporting.db");
  const double without = MsPerJob(*plain, std::nullopt);
  const double with = MsPerJob(*reporting, receiver.Url());
  std::printf("record work per write job (%d jobs): %.3f ms without an endpoint, %.3f ms with one (+%.3f ms)\n",
              kJobsTimed, without, with, with - without);

  auto record = Open(dir, "backlog.db");
  record->ReportTo(receiver.Url());
  const auto filling = Clock::now();
  if (!RunJobs(*record, backlog, 0)) return 1;
  std::printf("%d jobs with their pending reports recorded in %.0f ms\n", backlog, Ms(Clock::now() - filling));

  std::mutex mutex;
  std::condition_variable drained;
  bool done = false;
  report::CReportSender::Options options;
  options.Endpoint = receiver.Url();
  options.NowMs = [] { return utctime::NowMs(); };
  options.OnState = [&](const report::SenderState& state) {
    if (state.Backlog.Pending > 0 || state.Fault) return;
    std::lock_guard lock(mutex);
    done = true;
    drained.notify_all();
  };
  report::CReportSender sender([&] { return record.get(); },
                               std::make_unique<report::CHttpTransport>(report::CHttpTransport::Options{
                                   receiver.Url(), {}, {}, {}, {}, std::chrono::seconds(5)}),
                               std::move(options));
  const auto start = Clock::now();
  sender.Start();
  {
    std::unique_lock lock(mutex);
    drained.wait(lock, [&] { return done; });
  }
  const double ms = Ms(Clock::now() - start);
  sender.Stop();
  std::printf(
      "a backlog of %d reports drained to the loopback receiver in %.0f ms: %.0f reports/s, %zu taken, "
      "%d repeats\n",
      backlog, ms, backlog / (ms / 1000), receiver.Taken().size(), receiver.Repeats());
  return 0;
}
