// A crash test's station that reports its jobs: the device side of a station on a simulated
// bus (CrashStation's files and record), its report sender posting each finished write job
// to an HTTP endpoint, writing devices one after another until the record holds the given
// number of passed write jobs, then waiting until the outbox holds nothing pending.
//
//   reporting_crash_station --bus DIR --config FILE --record PATH --endpoint URL --passed N
//                           [--die-at K]
//
// --die-at  the station kills itself (SIGKILL) at the K-th call it makes to the record,
//           counted from 0 over the job's and the report sender's calls alike
// Started again after a kill, the station goes on with the device left on its bus.
// Exits 0 when done, 1 when something does not work, with the reason on standard error.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bus/BusStore.h"
#include "crash/CallBoundaries.h"
#include "crash/CrashStation.h"
#include "crash/StoppingRecord.h"
#include "engine/ReportStation.h"
#include "port/UiUpdate.h"
#include "text/TextCodec.h"

namespace {

struct Options {
  CrashStationFiles Files;
  std::string Record, Endpoint;
  int Passed = 0;
  int DieAt = CCallBoundaries::kNever;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  std::map<std::string, std::string> values;
  for (int i = 1; i + 1 < argc; i += 2) values[argv[i]] = argv[i + 1];
  for (const char* required : {"--bus", "--config", "--record", "--endpoint", "--passed"}) {
    if (!values.count(required)) return std::nullopt;
  }
  Options options;
  options.Files = {values["--bus"], values["--config"]};
  options.Record = values["--record"];
  options.Endpoint = values["--endpoint"];
  options.Passed = std::atoi(values["--passed"].c_str());
  if (values.count("--die-at")) options.DieAt = std::atoi(values["--die-at"].c_str());
  return options;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "reporting_crash_station: %s\n", message.c_str());
  return 1;
}

// Reports on, to `endpoint`, and started as the window starts them; false when they are off.
bool StartReporting(BusStation& station, const std::string& endpoint) {
  {
    auto guard = station.Test.Settings.Guard();
    station.Test.Settings.ReportEnabled = u"1";
    station.Test.Settings.ReportEndpoint = text::FromUtf8(endpoint);
  }
  StartReports(station.Ctx());
  return station.Ctx().Reports != nullptr;
}

// The device leaves the line, so that the next press meets a blank one.
bool LeaveLine(BusStation& station, const Options& options) {
  return devsim::CBusStore(options.Files.Bus).Transact([](devsim::BusState& bus) { bus.Devices.clear(); }) &&
         station.MonitorSees(0);
}

record::Result<bool> Done(record::CProductionRecord& record, const Options& options) {
  const auto counters = record.ReadCounters(record::CounterScope::Station);
  if (!counters) return counters.error();
  return counters->Passed >= options.Passed;
}

// Writes devices until the record holds enough passed jobs; an empty text when it does.
std::string WriteDevices(BusStation& station, record::CProductionRecord& record, const Options& options) {
  for (auto done = Done(record, options); !done || !*done; done = Done(record, options)) {
    if (!done) return "the record cannot be read: " + done.error().Message;
    const int device = station.DeviceOnBusOrNew();
    if (device == 0 || !station.MonitorSees(1)) return "the monitor does not see the device";
    if (!station.PressWrite()) return "no job starts";
    if (station.Test.Window.CountPosts(UI_RESULT, RESULT_SUCCESS) == 0) {
      return "a write fails: " + text::ToUtf8(station.Lines().empty() ? u"" : station.Lines().back());
    }
    if (!LeaveLine(station, options)) return "the device does not leave the bus";
  }
  return {};
}

bool OutboxEmpty(record::CProductionRecord& record, const Options& options) {
  const auto backlog = record.CountReports(options.Endpoint);
  return backlog && backlog->Pending == 0 && backlog->Failed == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    return Fail(
        "usage: reporting_crash_station --bus DIR --config FILE --record PATH --endpoint URL --passed N "
        "[--die-at K]");
  }
  BusStation station(options->Files.Bus);
  std::string error;
  auto opened = StartCrashStation(station, options->Files, options->Record, error);
  if (!opened) return Fail("the station does not start: " + error);
  station.SetFlag(&CIniSettingBase::AutoMode, false);  // each job starts by a press, one at a time
  CCallBoundaries boundaries(options->DieAt, CCallBoundaries::Ending::Kill);
  station.Ctx().Record.Adopt(std::make_unique<CStoppingRecord>(std::move(opened), boundaries));
  record::CProductionRecord& record = *station.Ctx().Record.Get();
  if (!StartReporting(station, options->Endpoint)) return Fail("reports do not start");
  station.StartMonitor();

  if (const std::string failed = WriteDevices(station, record, *options); !failed.empty()) return Fail(failed);
  if (!WaitUntil([&] { return OutboxEmpty(record, *options); }, std::chrono::seconds(60))) {
    return Fail("reports stay in the outbox");
  }
  StopReports(station.Ctx());
  return 0;
}
