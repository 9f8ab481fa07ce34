// One station of a line, headless, for the line tests and the line benchmark: the device
// side of a station (the real device library on a simulated bus of its own, the real monitor,
// preparation and jobs) with its production record on the line's server, and its Auto
// ranges there too unless it is given ranges of its own.
// It writes devices one after another, each attached to its bus in turn, until this station
// has the given number of passed write jobs in the record. A device that a write fails on
// is tried again, as an operator would try it. Killed and started again, the station goes on
// with the device left on its bus.
//
//   line_station --bus DIR --db URI --station NAME --devices N [--fail-percent P] [--seed S]
//                [--config FILE] [--report URL]
//   line_station --bus DIR --db URI --station NAME --drain 1
//   line_station --bus DIR --db URI --station NAME --settle 1 --report URL
//
// --drain         writes devices until the pool holds no given-back value, so that every
//                 value a failed job gave back has been handed out again
// --fail-percent  the share of jobs that meet an injected fault: a failing write or a
//                 read-back that differs (default 0)
// --config        the station's own config.ini: its items and Auto ranges instead of every
//                 item from the line's pool; the ranges it moves on are saved there, so a
//                 station started again goes on from where it stopped
// --report        reports every finished write job to URL, as [Report] Endpoint= does; the
//                 station ends without waiting for its reports, leaving what is still
//                 pending to the stations that take it up
// --settle        writes no device: sends reports (its sender takes up those of stations
//                 without a session) until the line has none pending to URL
// Prints "interrupted JOB STATION" first for every job its start-up recovery found without a
// result (its own, or a station's that has no session any more); then one line per job
// ("pass", "fail" or "refused"), followed by " skipped=K" when the preparation passed over
// K issued values and " record-error" when the record refused a step of the job; and for
// every device that leaves the line "device" and what it holds.
// Exits 0 when done, 1 when the station cannot start, with the reason on standard error.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "bus/BusStore.h"
#include "engine/ReportStation.h"
#include "items/ItemTable.h"
#include "port/UiUpdate.h"
#include "record/ProductionRecord.h"
#include "support/bus/BusStation.h"
#include "text/TextCodec.h"

namespace {

struct Options {
  std::string Bus, Database, Station;
  std::string Config;  // empty: every item from the line's pool
  std::string Report;  // empty: no reports
  int Devices = 0;
  int FailPercent = 0;
  unsigned Seed = 1;
  bool Drain = false;
  bool Settle = false;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  std::map<std::string, std::string> values;
  for (int i = 1; i + 1 < argc; i += 2) values[argv[i]] = argv[i + 1];
  if (argc % 2 == 0 || !values.count("--bus") || !values.count("--db") || !values.count("--station") ||
      (!values.count("--devices") && !values.count("--drain") && !values.count("--settle"))) {
    return std::nullopt;
  }
  Options options;
  options.Bus = values["--bus"];
  options.Database = values["--db"];
  options.Station = values["--station"];
  options.Devices = std::atoi(values["--devices"].c_str());
  options.Drain = values["--drain"] == "1";
  options.Settle = values["--settle"] == "1";
  if (values.count("--report")) options.Report = values["--report"];
  if (options.Settle && options.Report.empty()) return std::nullopt;
  if (values.count("--fail-percent")) options.FailPercent = std::atoi(values["--fail-percent"].c_str());
  if (values.count("--seed")) options.Seed = static_cast<unsigned>(std::atoi(values["--seed"].c_str()));
  if (values.count("--config")) options.Config = values["--config"];
  return options;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "line_station: %s\n", message.c_str());
  return 1;
}

// The items and ranges the station writes from: its own config.ini, or every item from
// the line's pool.
bool ChooseRanges(BusStation& station, const Options& options) {
  if (!options.Config.empty()) return station.Test.Settings.Load(text::FromUtf8(options.Config));
  station.SelectEverything();
  station.SetFlag(&CIniSettingBase::SharedRanges, true);
  return true;
}

// The record on the server as the window's start-up opens it: jobs that a kill left without
// a result become interrupted, and values this station held go back to the pool; so do
// those of stations without a session.
bool OpenLineRecord(BusStation& station, const Options& options, std::string& error) {
  record::OpenResult opened = record::OpenProductionRecord(options.Database, options.Station);
  if (!opened.Record) return error = opened.Error, false;
  auto interrupted = opened.Record->MarkInterruptedJobs();
  if (!interrupted) return error = interrupted.error().Message, false;
  for (const record::JobRow& job : *interrupted) {
    std::printf("interrupted %lld %s\n", static_cast<long long>(job.Id), job.Station.c_str());
  }
  std::fflush(stdout);
  station.Ctx().Record.Adopt(std::move(opened.Record));
  return true;
}

// Whether the station has done its share, or why the record cannot tell.
record::Result<bool> Done(record::CProductionRecord& record, const Options& options) {
  if (options.Drain) {
    const auto ranges = record.ReadPool();
    if (!ranges) return ranges.error();
    for (const record::PoolRange& range : *ranges) {
      if (range.Returned > 0) return false;
    }
    return true;
  }
  const auto counters = record.ReadCounters(record::CounterScope::Station);
  if (!counters) return counters.error();
  return counters->Passed >= options.Devices;
}

// What the device holds, as "item=value" words in item order (MACs as 12 hex digits).
std::string DeviceIdentity(BusStation& station, int device) {
  std::string identity;
  for (const ItemInfo& info : ItemTable()) {
    const auto bytes = station.Record(device, info.Code);
    std::string value;
    for (uint8_t byte : bytes.value_or(std::vector<uint8_t>{})) {
      if (info.Form == ItemForm::Mac) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        value += {kHex[byte >> 4], kHex[byte & 15]};
      } else if (byte != 0) {
        value += static_cast<char>(byte);
      } else {
        break;
      }
    }
    identity += (identity.empty() ? "" : " ") + std::string(info.Key) + "=" + value;
  }
  return identity;
}

// Whether a shown line is the language text `format` with its one argument filled in.
bool Shows(const std::u16string& line, const std::u16string& format) {
  const size_t hole = format.find(u"%s");
  if (hole == std::u16string::npos) return line == format;
  const std::u16string head = format.substr(0, hole);
  const std::u16string tail = format.substr(hole + 2);
  return line.size() >= head.size() + tail.size() && line.compare(0, head.size(), head) == 0 &&
         line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

int CountShown(BusStation& station, const char16_t* key) {
  const std::u16string format = station.Text(key);
  const std::vector<std::u16string> lines = station.Lines();
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const auto& line) { return Shows(line, format); }));
}

// The job's line (see the usage): its result and what the record made of its values.
std::string JobLine(BusStation& station, bool started, bool success) {
  std::string line = !started ? "refused" : success ? "pass" : "fail";
  if (const int skipped = CountShown(station, u"IDS_INFO_VALUE_SKIPPED")) line += " skipped=" + std::to_string(skipped);
  if (CountShown(station, u"IDS_ERROR_RECORD_WRITE") > 0) line += " record-error";
  return line;
}

// The device leaves the line: it goes from the bus, whose scans would otherwise grow with
// every device the station ever wrote. The bus keeps counting device ids and keeps the
// latencies a test set on it, so that a test can tell the devices that came after it.
bool LeaveLine(const Options& options) {
  return devsim::CBusStore(options.Bus).Transact([](devsim::BusState& bus) { bus.Devices.clear(); });
}

void InjectFault(BusStation& station, int device, std::mt19937& random) {
  if (random() % 2 == 0) {
    station.Fault(device, devsim::Operation::Write, devsim::FaultKind::Fail);
  } else {
    station.Fault(device, devsim::Operation::Read, devsim::FaultKind::Corrupt);
  }
}

// Starts the station's report sender to `url`, as the window's start-up does.
bool StartReporting(BusStation& station, const std::string& url) {
  {
    auto guard = station.Test.Settings.Guard();
    station.Test.Settings.ReportEndpoint = text::FromUtf8(url);
    station.Test.Settings.ReportEnabled = u"1";
  }
  StartReports(station.Ctx());
  return station.Ctx().Reports != nullptr;
}

// Whether any station of the line has a report pending to `url`, or why the record cannot
// tell.
record::Result<bool> LinePending(record::CProductionRecord& record, const std::string& url) {
  record::ReportQuery query;
  query.State = record::DeliveryState::Pending;
  query.Limit = 50;
  const auto reports = record.ListReports(query);
  if (!reports) return reports.error();
  return std::any_of(reports->begin(), reports->end(),
                     [&](const record::ReportDelivery& report) { return report.Endpoint == url; });
}

// Sends until the line has no report pending to `url`; each look wakes the sender, which
// takes up what stations without a session left.
int Settle(BusStation& station, const std::string& url) {
  record::CProductionRecord& record = *station.Ctx().Record.Get();
  for (;;) {
    const auto pending = LinePending(record, url);
    if (!pending) return Fail("the record cannot be read: " + pending.error().Message);
    if (!*pending) break;
    station.Ctx().Reports->Wake();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  StopReports(station.Ctx());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    return Fail(
        "usage: line_station --bus DIR --db URI --station NAME (--devices N | --drain 1 | --settle 1) "
        "[--fail-percent P] [--seed S] [--config FILE] [--report URL]");
  }
  BusStation station(options->Bus);
  if (!station.Ready()) return Fail("the device library does not start on " + options->Bus);
  if (!ChooseRanges(station, *options)) return Fail("the station's config.ini does not load: " + options->Config);
  station.ChooseLoader();
  station.Ctx().Clock.PollPause = std::chrono::milliseconds(10);
  std::string error;
  if (!OpenLineRecord(station, *options, error)) return Fail(error);
  record::CProductionRecord& record = *station.Ctx().Record.Get();
  if (!options->Report.empty() && !StartReporting(station, options->Report)) {
    const std::vector<std::u16string> lines = station.Lines();
    return Fail("reports do not start: " + (lines.empty() ? std::string() : text::ToUtf8(lines.back())));
  }
  if (options->Settle) return Settle(station, options->Report);
  station.StartMonitor();

  std::mt19937 random(options->Seed);
  for (auto done = Done(record, *options); !done || !*done; done = Done(record, *options)) {
    if (!done) return Fail("the record cannot be read: " + done.error().Message);
    const int device = station.DeviceOnBusOrNew();
    if (device == 0 || !station.MonitorSees(1)) return Fail("the monitor does not see the device");
    const bool faulty = static_cast<int>(random() % 100) < options->FailPercent;
    if (faulty) InjectFault(station, device, random);
    const bool started = station.PressWrite();
    const bool success = station.Test.Window.CountPosts(UI_RESULT, RESULT_SUCCESS) > 0;
    std::printf("%s\n", JobLine(station, started, success).c_str());
    std::fflush(stdout);
    if (faulty) {
      station.Bus().SetFault(device, devsim::Operation::Write, devsim::FaultKind::Fail, 0);
      station.Bus().SetFault(device, devsim::Operation::Read, devsim::FaultKind::Corrupt, 0);
    }
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the record is away
    if (!success) continue;
    std::printf("device %s\n", DeviceIdentity(station, device).c_str());
    std::fflush(stdout);
    if (!LeaveLine(*options) || !station.MonitorSees(0)) return Fail("the device does not leave the bus");
  }
  StopReports(station.Ctx());
  return 0;
}
