// One station of a line, headless, for the line tests and the line benchmark: the device
// side of a station (the real device library on a simulated bus of its own, the real monitor,
// preparation and jobs) with its production record and its Auto ranges on the line's server.
// It writes devices one after another, each attached to its bus in turn, until this station
// has the given number of passed write jobs in the record. A device that a write fails on
// is tried again, as an operator would try it. Killed and started again, the station goes on
// with the device left on its bus.
//
//   line_station --bus DIR --db URI --station NAME --devices N [--fail-percent P] [--seed S]
//   line_station --bus DIR --db URI --station NAME --drain 1
//
// --drain         writes devices until the pool holds no given-back value, so that every
//                 value a failed job gave back has been handed out again
// --fail-percent  the share of jobs that meet an injected fault: a failing write or a
//                 read-back that differs (default 0)
// Prints one line per job ("pass", "fail" or "refused"), and for every device that leaves
// the line "device" and what it holds; exits 0 when done, 1 when the station cannot start,
// with the reason on standard error.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "items/ItemTable.h"
#include "port/UiUpdate.h"
#include "record/ProductionRecord.h"
#include "support/bus/BusStation.h"

namespace {

struct Options {
  std::string Bus, Database, Station;
  int Devices = 0;
  int FailPercent = 0;
  unsigned Seed = 1;
  bool Drain = false;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  std::map<std::string, std::string> values;
  for (int i = 1; i + 1 < argc; i += 2) values[argv[i]] = argv[i + 1];
  if (argc % 2 == 0 || !values.count("--bus") || !values.count("--db") || !values.count("--station") ||
      (!values.count("--devices") && !values.count("--drain"))) {
    return std::nullopt;
  }
  Options options;
  options.Bus = values["--bus"];
  options.Database = values["--db"];
  options.Station = values["--station"];
  options.Devices = std::atoi(values["--devices"].c_str());
  options.Drain = values["--drain"] == "1";
  if (values.count("--fail-percent")) options.FailPercent = std::atoi(values["--fail-percent"].c_str());
  if (values.count("--seed")) options.Seed = static_cast<unsigned>(std::atoi(values["--seed"].c_str()));
  return options;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "line_station: %s\n", message.c_str());
  return 1;
}

// The record on the server as the window's start-up opens it: jobs that a kill left without
// a result become interrupted, and values this station held go back to the pool.
bool OpenLineRecord(BusStation& station, const Options& options, std::string& error) {
  record::OpenResult opened = record::OpenProductionRecord(options.Database, options.Station);
  if (!opened.Record) return error = opened.Error, false;
  std::vector<record::JobRow> interrupted;
  if (!opened.Record->MarkInterruptedJobs(interrupted)) return error = opened.Record->LastError(), false;
  station.Ctx().Record.Adopt(std::move(opened.Record));
  return true;
}

// Whether the station has done its share; nothing when the record cannot tell.
std::optional<bool> Done(record::CProductionRecord& record, const Options& options) {
  if (options.Drain) {
    std::vector<record::PoolRange> ranges;
    if (!record.ReadPool(ranges)) return std::nullopt;
    for (const record::PoolRange& range : ranges) {
      if (range.Returned > 0) return false;
    }
    return true;
  }
  record::Counters counters;
  if (!record.ReadCounters(record::CounterScope::Station, counters)) return std::nullopt;
  return counters.Passed >= options.Devices;
}

// The device on the bus, a new one when there is none: after a kill the device the station
// was writing is still there.
int DeviceOnBus(BusStation& station) {
  if (const auto bus = station.Bus().Snapshot()) {
    for (const devsim::SimDevice& device : bus->Devices) {
      if (device.State != devsim::Presence::Detached) return device.Id;
    }
  }
  return station.Attach(devsim::DeviceMode::Maskrom);
}

bool MonitorSees(BusStation& station, uint32_t devices) {
  return WaitUntil([&] {
           std::lock_guard guard(station.Ctx().State.DeviceLock);
           return station.Ctx().State.DeviceCount == devices;
         }) &&
         station.Settle();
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

void InjectFault(BusStation& station, int device, std::mt19937& random) {
  if (random() % 2 == 0) {
    station.Fault(device, devsim::Operation::Write, devsim::FaultKind::Fail);
  } else {
    station.Fault(device, devsim::Operation::Read, devsim::FaultKind::Corrupt);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    return Fail("usage: line_station --bus DIR --db URI --station NAME (--devices N | --drain 1) [--fail-percent P] "
                "[--seed S]");
  }
  BusStation station(options->Bus);
  if (!station.Ready()) return Fail("the device library does not start on " + options->Bus);
  station.SelectEverything();
  station.ChooseLoader();
  station.SetFlag(&CIniSettingBase::SharedRanges, true);
  station.Ctx().Clock.PollPause = std::chrono::milliseconds(10);
  std::string error;
  if (!OpenLineRecord(station, *options, error)) return Fail(error);
  record::CProductionRecord& record = *station.Ctx().Record.Get();
  station.StartMonitor();

  std::mt19937 random(options->Seed);
  for (std::optional<bool> done = Done(record, *options); done != true; done = Done(record, *options)) {
    if (!done) return Fail("the record cannot be read: " + record.LastError());
    const int device = DeviceOnBus(station);
    if (device == 0 || !MonitorSees(station, 1)) return Fail("the monitor does not see the device");
    const bool faulty = static_cast<int>(random() % 100) < options->FailPercent;
    if (faulty) InjectFault(station, device, random);
    const bool started = station.PressWrite();
    const bool success = station.Test.Window.CountPosts(UI_RESULT, RESULT_SUCCESS) > 0;
    std::printf("%s\n", !started ? "refused" : success ? "pass" : "fail");
    std::fflush(stdout);
    if (faulty) {
      station.Bus().SetFault(device, devsim::Operation::Write, devsim::FaultKind::Fail, 0);
      station.Bus().SetFault(device, devsim::Operation::Read, devsim::FaultKind::Corrupt, 0);
    }
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the record is away
    if (!success) continue;
    // The device leaves the line: what it holds is printed and it goes from the bus, whose
    // scans would otherwise grow with every device the station ever wrote.
    std::printf("device %s\n", DeviceIdentity(station, device).c_str());
    std::fflush(stdout);
    if (!station.Bus().Clear() || !MonitorSees(station, 0)) return Fail("the device does not leave the bus");
  }
  return 0;
}
