// Every point a write job can stop at, one after the other: a station process writes one
// device (five Auto items) and ends dead at the k-th boundary between two of its calls to
// the device or the record, for k = 0, 1, 2, ... until a job ends before its k-th boundary.
// After each stop the station starts again from what is on disk, with the device still
// attached or pulled and a blank one put in its place, writes the device on the bus, and
// the record and the bus are checked against the guarantee. No timing decides where a
// job stops: the crash points are counted, so each run is the same.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "crash/CallBoundaries.h"
#include "crash/CrashStation.h"
#include "crash/IdentityAudit.h"
#include "crash/StoppingDevice.h"
#include "crash/StoppingRecord.h"
#include "support/PostgresCluster.h"
#include "support/TempDir.h"

namespace {

enum class Backend { File, Server };
enum class Device { Kept, Replaced };

struct Scenario {
  const char* Name;
  Backend Record;
  Device AfterCrash;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.Name; }

const Scenario kScenarios[] = {
    {"file record, device kept", Backend::File, Device::Kept},
    {"file record, device replaced", Backend::File, Device::Replaced},
    {"server record, device kept", Backend::Server, Device::Kept},
    {"server record, device replaced", Backend::Server, Device::Replaced},
};

// A child that could not run its job at all: not a crash point.
constexpr int kBroken = 3;
constexpr int kFailed = 1;

CPostgresCluster& Cluster() {
  static CPostgresCluster cluster;
  return cluster;
}

// One run's world: a fresh bus with one blank device, the station's config.ini, a fresh
// record, and a folder for what the station processes leave in their temporary folders.
class CrashWorld {
 public:
  explicit CrashWorld(Backend backend) {
    files_ = {dir_.File("bus/"), dir_.File("config.ini")};
    std::filesystem::create_directories(files_.Bus);
    std::filesystem::create_directories(Scratch());
    static int databases = 0;
    const std::string database = "crash_" + std::to_string(++databases);
    if (backend == Backend::File) {
      location_ = dir_.File("production.db");
    } else if (Cluster().CreateDatabase(database)) {
      location_ = Cluster().Uri(database);
    }
    devsim::CBusControl bus{devsim::CBusStore(files_.Bus)};
    const auto device = bus.Attach(devsim::DeviceMode::Maskrom);
    device_ = device ? device->Id : 0;
  }

  bool Ready() const { return !location_.empty() && device_ != 0 && WriteCrashStationConfig(files_); }
  const CrashStationFiles& Files() const { return files_; }
  const std::string& Location() const { return location_; }
  std::string Scratch() const { return dir_.File("tmp"); }
  int FirstDevice() const { return device_; }

 private:
  TempDir dir_;
  CrashStationFiles files_;
  std::string location_;
  int device_ = 0;
};

// The station process: writes the device on the bus and ends at boundary `stopAt`.
// Never returns.
[[noreturn]] void RunStationUntil(const CrashWorld& world, int stopAt) {
  setenv("TMPDIR", world.Scratch().c_str(), 1);  // the parent removes what it leaves
  CCallBoundaries boundaries(stopAt);
  BusStation station(world.Files().Bus);
  std::string error;
  auto record = StartCrashStation(station, world.Files(), world.Location(), error);
  if (!record) {
    std::fprintf(stderr, "the crashing station does not start: %s\n", error.c_str());
    ::_exit(kBroken);
  }
  station.Ctx().Record.Adopt(std::make_unique<CStoppingRecord>(std::move(record), boundaries));
  CStoppingDevice device(*station.Ctx().Device, boundaries);
  station.Ctx().Device = &device;
  ::_exit(WriteArrivingDevice(station) ? 0 : kFailed);
}

// Runs the station process to boundary `stopAt`; its exit status.
int RunStationProcess(const CrashWorld& world, int stopAt) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) RunStationUntil(world, stopAt);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The restart: the station starts again from the disk, the device kept or a blank one in
// its place, and writes the device on the bus. Then everything is checked.
void RestartAndCheck(const CrashWorld& world, Device afterCrash) {
  devsim::CBusControl bus{devsim::CBusStore(world.Files().Bus)};
  int device = world.FirstDevice();
  if (afterCrash == Device::Replaced) {
    ASSERT_TRUE(bus.Detach(device));
    const auto blank = bus.Attach(devsim::DeviceMode::Maskrom);
    ASSERT_TRUE(blank);
    device = blank->Id;
  }
  BusStation station(world.Files().Bus);
  std::string error;
  auto record = StartCrashStation(station, world.Files(), world.Location(), error);
  ASSERT_TRUE(record) << error;
  record::CProductionRecord& checked = *record;
  station.Ctx().Record.Adopt(std::move(record));

  EXPECT_TRUE(WriteArrivingDevice(station)) << ::testing::PrintToString(station.Lines());

  std::array<ItemSetting, kItemCount> items;
  ASSERT_TRUE(ReadSavedItems(world.Files(), items));
  const auto state = bus.Snapshot();
  ASSERT_TRUE(state) << bus.Error();
  for (const std::string& fault : AuditIdentities(checked, *state, items, {device})) ADD_FAILURE() << fault;
}

class CrashPoints : public ::testing::TestWithParam<Scenario> {};

TEST_P(CrashPoints, EveryStopLeavesEachValueOnOneDeviceAtMostAndTheNextDeviceWhole) {
  const Scenario& scenario = GetParam();
  if (scenario.Record == Backend::Server) {
    ASSERT_TRUE(Cluster().Error().empty()) << Cluster().Error();
  }
  int covered = 0;
  for (int stopAt = 0;; ++stopAt) {
    SCOPED_TRACE("stopped at boundary " + std::to_string(stopAt));
    CrashWorld world(scenario.Record);
    ASSERT_TRUE(world.Ready());
    const int status = RunStationProcess(world, stopAt);
    ASSERT_TRUE(status == CCallBoundaries::kStopped || status == 0) << "the station process ended with " << status;
    RestartAndCheck(world, scenario.AfterCrash);
    if (HasFailure() || status == 0) break;
    ++covered;
  }
  std::printf("%s: crash points covered: %d\n", scenario.Name, covered);
  // Five items written and read back, each marked, between the loader and the result.
  EXPECT_GE(covered, 20);
}

INSTANTIATE_TEST_SUITE_P(Jobs, CrashPoints, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return CaseName(info.param.Name); });

}  // namespace
