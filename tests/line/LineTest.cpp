// A line of stations on one PostgreSQL server: separate station processes, each on a
// simulated bus of its own, draw the Auto values of every item from the line's one pool, or
// from ranges of their own copied from one config.ini, while writes fail and stations are
// killed and started again, renamed, or started twice under one name; and report every job
// to one receiver, the reports of stations that ended taken up by those still running.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "StationProcess.h"
#include "bus/BusControl.h"
#include "items/ItemTable.h"
#include "items/RangeRules.h"
#include "record/ProductionRecord.h"
#include "settings/IniSettingBase.h"
#include "support/JobTestContext.h"
#include "support/LoopbackHttpServer.h"
#include "support/PostgresCluster.h"
#include "support/RecordResults.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"
#include "text/TextCodec.h"

namespace {

struct ItemRange {
  ItemId Item;
  const char* Start;
  const char* End;
};

// The ranges the line's pool starts with: big enough for every job of the test, failed
// ones included, so that no station runs dry.
constexpr ItemRange kPoolRanges[] = {
    {ItemId::DS, "LN000001", "LN099999"},
    {ItemId::WM, "0C1122000000", "0C11220FFFFF"},
    {ItemId::BM, "0C1133000000", "0C11330FFFFF"},
    {ItemId::LM, "0C1144000000", "0C11440FFFFF"},
    {ItemId::IM, "35000000000000", "35000000999999"},
};

// The Auto ranges of a station that keeps its own, as every station of a line gets them
// when one config.ini is copied to all.
constexpr ItemRange kOwnRanges[] = {
    {ItemId::DS, "OW000001", "OW099999"},
    {ItemId::WM, "0C5522000000", "0C55220FFFFF"},
    {ItemId::BM, "0C5533000000", "0C55330FFFFF"},
    {ItemId::LM, "0C5544000000", "0C55440FFFFF"},
    {ItemId::IM, "36000000000000", "36000000999999"},
};
constexpr int32_t kOwnRangeSize = 99999;

// The session locks' key space on the server, as the record takes them.
constexpr const char* kStationLockSpace = "1363432497";

// Writes one station's config.ini that selects every item from its own Auto range, the
// ranges not shared.
void WriteOwnRangesConfig(const std::string& path) {
  std::filesystem::copy_file(testpaths::SourceDir() + "/config/config.ini", path);
  CIniSettingBase settings;
  ASSERT_TRUE(settings.Load(text::FromUtf8(path)));
  auto guard = settings.Guard();
  for (const ItemRange& range : kOwnRanges) {
    ItemSetting& item = settings.Item(range.Item);
    item.Selected = 1;
    item.SourceNumber = static_cast<int32_t>(ItemSource::Auto);
    item.Start = item.Current = text::FromUtf8(range.Start);
    item.End = text::FromUtf8(range.End);
    item.CountWhenStored = item.Left = kOwnRangeSize;
    item.WarnBelow = 0;
  }
  ASSERT_TRUE(settings.Save(u""));
}

int DevicesPerStation() {
  const char* devices = std::getenv("QUENDRIX_LINE_DEVICES");
  return devices ? std::atoi(devices) : 500;
}

std::unique_ptr<record::CProductionRecord> OpenLine(const std::string& uri) {
  record::OpenResult opened = record::OpenProductionRecord(uri, "line test");
  EXPECT_TRUE(opened.Record) << opened.Error;
  return std::move(opened.Record);
}

void SetPool(const std::string& uri) {
  auto record = OpenLine(uri);
  ASSERT_TRUE(record);
  for (const ItemRange& range : kPoolRanges) {
    ASSERT_TRUE(Ok(record->SetPoolRange(range.Item, range.Start, range.End)));
  }
}

std::vector<std::string> Split(const std::string& joined) {
  std::vector<std::string> parts;
  for (size_t from = 0; from < joined.size();) {
    const size_t comma = std::min(joined.find(", ", from), joined.size());
    parts.push_back(joined.substr(from, comma - from));
    from = comma + 2;
  }
  return parts;
}

class LineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cluster_.Error(), "");
    ASSERT_TRUE(cluster_.CreateDatabase("line")) << cluster_.Error();
    uri_ = cluster_.Uri("line");
    SetPool(uri_);
  }

  // The rows of a query of one text column, joined with ", "; empty when there are none.
  std::string Rows(const std::string& sql) {
    return cluster_.Query("line", "SELECT coalesce(string_agg(t.x, ', '), '') FROM (" + sql + ") t(x)")
        .value_or("failed");
  }

  // A station process named `name` on the bus of its own name, or on the bus `bus` (which
  // another station used before it), with an output file of its own.
  StationProcess& AddStation(const std::string& name, std::vector<std::string> extra, const std::string& bus = {}) {
    std::vector<std::string> args{"--bus", BusFolder(bus.empty() ? name : bus), "--db", uri_, "--station", name};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string output = name + "-" + std::to_string(stations_.size()) + ".out";
    stations_.push_back(std::make_unique<StationProcess>(args, folder_.File(output)));
    return *stations_.back();
  }

  std::string BusFolder(const std::string& bus) { return folder_.File("bus-" + bus); }

  // Runs the stations until each has ended by itself with status 0; a station is killed
  // and started again each time it has printed the next number of lines of
  // `killAfterLines`, at a drawn moment within the next job. `beforeRestart` runs between
  // its kill and its start. Answers the number of kills.
  int RunStations(std::map<int, std::vector<int>> killAfterLines, std::mt19937& random,
                  const std::function<void(int)>& beforeRestart = {}) {
    int kills = 0;
    const int count = static_cast<int>(stations_.size());
    for (int running = count; running > 0; std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
      running = 0;
      for (int i = 0; i < count; ++i) {
        StationProcess& station = *stations_[static_cast<size_t>(i)];
        if (!station.Running()) continue;
        auto& due = killAfterLines[i];
        if (!due.empty() && static_cast<int>(station.Lines().size()) >= due.front()) {
          std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
          station.Kill();
          station.Wait();
          if (beforeRestart) beforeRestart(i);
          if (!station.Start()) {
            ADD_FAILURE() << "station " << i << " does not start again";
            return kills;
          }
          due.erase(due.begin());
          ++kills;
        } else if (const std::optional<int> status = station.Ended()) {
          EXPECT_EQ(*status, 0) << "station " << i << ": " << station.Errors();
          continue;
        }
        ++running;
      }
    }
    return kills;
  }

  // The values two jobs that hold values for good both have; empty when there are none.
  std::string IssuedTwice() {
    return Rows(
        "SELECT v.item || '=' || v.value FROM job_values v JOIN jobs j ON j.id = v.job "
        "WHERE j.result IN ('pass', 'interrupted') GROUP BY v.item, v.value HAVING count(*) > 1");
  }

  // The devices themselves, as each left its station: every one holds a whole identity,
  // and no value is on two. Answers how many left.
  int CheckShippedDevices() {
    std::map<std::string, int> holders;
    int shipped = 0;
    for (const auto& station : stations_) {
      for (const std::string& line : station->Lines()) {
        if (line.rfind("device ", 0) != 0) continue;
        ++shipped;
        std::istringstream words(line.substr(7));
        int items = 0;
        for (std::string word; words >> word; ++items) {
          EXPECT_NE(word.back(), '=') << line;
          ++holders[word];
        }
        EXPECT_EQ(items, kItemCount) << line;
      }
    }
    for (const auto& [value, count] : holders) EXPECT_EQ(count, 1) << value << " is on " << count << " devices";
    return shipped;
  }

  // Polls the server until the one-column query answers `expected` (see Rows).
  bool WaitForRows(const std::string& sql, const std::string& expected) {
    return WaitUntil([&] { return Rows(sql) == expected; }, std::chrono::minutes(2));
  }

  // The query of the server process that holds the station's session, if any: a killed
  // station's session ends only once the server has seen its connection close.
  static std::string SessionHolderQuery(const std::string& station) {
    return "SELECT l.pid::text FROM pg_locks l JOIN stations s ON l.objid = s.lock_key::oid "
           "WHERE l.locktype = 'advisory' AND l.classid = " +
           std::string(kStationLockSpace) + " AND l.granted AND s.name = '" + station + "'";
  }

  CPostgresCluster cluster_;
  std::string uri_;
  TempDir folder_;
  std::vector<std::unique_ptr<StationProcess>> stations_;
};

TEST_F(LineTest, EightStationsKilledAndRestartedNeverIssueAValueTwiceAndAccountForEveryValue) {
  constexpr int kStations = 8;
  const int devices = DevicesPerStation();
  for (int i = 0; i < kStations; ++i) {
    StationProcess& station =
        AddStation("station-" + std::to_string(i),
                   {"--devices", std::to_string(devices), "--fail-percent", "10", "--seed", std::to_string(1000 + i)});
    ASSERT_TRUE(station.Start());
  }

  // Half the stations are killed twice each, at moments spread over their run: after a
  // drawn number of jobs and a drawn fraction of the next one.
  std::mt19937 random(20261212);
  std::map<int, std::vector<int>> killAfterJobs;
  for (int i = 0; i < kStations; i += 2) {
    killAfterJobs[i] = {static_cast<int>(random() % static_cast<unsigned>(devices / 2)) + 1,
                        static_cast<int>(random() % static_cast<unsigned>(devices / 2)) + devices / 2};
  }
  const int kills = RunStations(killAfterJobs, random);
  EXPECT_EQ(kills, kStations);

  // A last station hands out every value the failed jobs gave back.
  StationProcess& drain = AddStation("drain", {"--drain", "1"});
  ASSERT_TRUE(drain.Start());
  ASSERT_EQ(drain.Wait(), 0);

  // No value is issued twice.
  EXPECT_EQ(IssuedTwice(), "");
  // Every value a failed or stopped job gave back was handed out again and is issued now.
  EXPECT_EQ(Rows("SELECT v.item || '=' || v.value FROM job_values v JOIN jobs j ON j.id = v.job "
                 "WHERE v.pooled AND j.result IN ('fail', 'aborted') "
                 "EXCEPT SELECT v.item || '=' || v.value FROM job_values v JOIN jobs j ON j.id = v.job "
                 "WHERE j.result IN ('pass', 'interrupted')"),
            "");
  EXPECT_NE(Rows("SELECT id::text FROM jobs WHERE result = 'fail'"), "") << "no write failed: nothing was injected";

  std::cout << "line: " << Rows("SELECT count(*) || ' ' || coalesce(result, 'running') FROM jobs GROUP BY result")
            << " jobs; " << kills << " stations killed\n";

  // Every value taken from the pool is accounted for: each position handed out is issued
  // (a passed or an interrupted job holds it) and none is held or waiting any more.
  auto line = OpenLine(uri_);
  ASSERT_TRUE(line);
  std::vector<record::PoolRange> ranges;
  ASSERT_TRUE(Took(line->ReadPool(), ranges));
  ASSERT_EQ(ranges.size(), std::size(kPoolRanges));
  for (const record::PoolRange& range : ranges) {
    SCOPED_TRACE(ItemInfoOf(range.Item).Key);
    EXPECT_EQ(range.Returned, 0);
    const std::string issued =
        Rows("SELECT v.value FROM job_values v JOIN jobs j ON j.id = v.job WHERE v.item = '" +
             std::string(ItemInfoOf(range.Item).Key) + "' AND j.result IN ('pass', 'interrupted')");
    std::set<int64_t> positions;
    for (const std::string& value : Split(issued)) {
      const auto offset = RangeOffset(ItemInfoOf(range.Item).Form, text::FromUtf8(range.Start), text::FromUtf8(value));
      ASSERT_TRUE(offset) << value << " is not in the pool's range";
      EXPECT_TRUE(positions.insert(*offset).second) << value;
    }
    EXPECT_EQ(static_cast<int64_t>(positions.size()), range.Taken);
    if (!positions.empty()) {
      EXPECT_EQ(*positions.rbegin(), range.Taken - 1);
    }
    EXPECT_GE(range.Taken, int64_t{kStations} * devices);
  }
  EXPECT_EQ(Rows("SELECT item FROM pool_held"), "");

  // A station killed after a pass and before the device left is written again: one device
  // for two passes.
  EXPECT_GE(CheckShippedDevices(), kStations * devices - kills);
}

// A report's job id and its station, as the report document names them.
std::pair<int64_t, std::string> JobOfReport(const std::string& body) {
  const auto field = [&](const std::string& name) {
    const size_t at = body.find("\"" + name + "\":");
    if (at == std::string::npos) return std::string();
    const size_t from = at + name.size() + 3;
    return body.substr(from, body.find_first_of(",}", from) - from);
  };
  const std::string station = field("station");
  return {std::atoll(field("id").c_str()), station.size() >= 2 ? station.substr(1, station.size() - 2) : station};
}

// Eight stations report every write job to one receiver. The first four write while the
// receiver asks for every report again later, and end with all theirs pending; the other
// four then write while it takes them, and take up the first four's reports besides their
// own, competing for them; two stations that only send settle what is left, competing too.
// The receiver has every job once and no repeat, each station's in its job order, and
// nothing is pending.
TEST_F(LineTest, EightStationsReportEveryJobOnceInEachStationsOrderTheGoneOnesTakenUpByOthers) {
  constexpr int kStations = 8;
  const int devices = std::max(DevicesPerStation() / 20, 5);
  CLoopbackHttpServer receiver;
  receiver.SetDefault({503, "busy", "1"});
  const auto addStations = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      StationProcess& station =
          AddStation("station-" + std::to_string(i), {"--devices", std::to_string(devices), "--fail-percent", "10",
                                                      "--seed", std::to_string(3000 + i), "--report", receiver.Url()});
      ASSERT_TRUE(station.Start());
    }
  };
  std::mt19937 random(20261214);
  ASSERT_NO_FATAL_FAILURE(addStations(0, kStations / 2));
  RunStations({}, random);
  const std::string reported = "SELECT r.job::text FROM reports r JOIN jobs j ON j.id = r.job ";
  // Nothing of theirs got through: whatever is delivered of them now, another station sent.
  EXPECT_EQ(Rows(reported + "WHERE r.state <> 'pending'"), "");
  EXPECT_NE(Rows(reported), "");

  receiver.SetDefault({200, "{}", "", {}});
  ASSERT_NO_FATAL_FAILURE(addStations(kStations / 2, kStations));
  RunStations({}, random);
  StationProcess& settleA = AddStation("settle-a", {"--settle", "1", "--report", receiver.Url()});
  StationProcess& settleB = AddStation("settle-b", {"--settle", "1", "--report", receiver.Url()});
  ASSERT_TRUE(settleA.Start() && settleB.Start());
  EXPECT_EQ(settleA.Wait(), 0) << settleA.Errors();
  EXPECT_EQ(settleB.Wait(), 0) << settleB.Errors();

  EXPECT_EQ(Rows(reported + "WHERE r.state <> 'delivered'"), "");
  EXPECT_EQ(receiver.Repeats(), 0);
  std::map<std::string, std::vector<int64_t>> taken;
  for (const std::string& body : receiver.Taken()) {
    const auto [job, station] = JobOfReport(body);
    taken[station].push_back(job);
  }
  ASSERT_EQ(taken.size(), static_cast<size_t>(kStations));
  for (auto& [station, jobs] : taken) {
    SCOPED_TRACE(station);
    EXPECT_TRUE(std::is_sorted(jobs.begin(), jobs.end())) << "a station's reports came out of job order";
    std::ostringstream joined;
    for (size_t i = 0; i < jobs.size(); ++i) joined << (i ? ", " : "") << jobs[i];
    EXPECT_EQ(joined.str(), Rows("SELECT id::text FROM jobs WHERE kind = 'write' AND result IN ('pass', 'fail', "
                                 "'aborted') AND station = '" +
                                 station + "' ORDER BY jobs.id"));
  }
  std::cout << "reports: " << receiver.Taken().size() << " taken, " << receiver.Requests().size() << " requests, "
            << receiver.Repeats() << " repeats\n";
}
}  // namespace

namespace {

// The record's refusals a station printed: jobs it would not begin with an issued value,
// and issued values its preparations passed over.
struct Refusals {
  int Jobs = 0;
  int PassedOver = 0;
};

Refusals CountRefusals(const std::vector<std::string>& lines) {
  Refusals refusals;
  for (const std::string& line : lines) {
    if (line.rfind("device ", 0) == 0 || line.rfind("interrupted ", 0) == 0) continue;
    if (line.find(" record-error") != std::string::npos) ++refusals.Jobs;
    if (const size_t skipped = line.find(" skipped="); skipped != std::string::npos) {
      refusals.PassedOver += std::atoi(line.c_str() + skipped + 9);
    }
  }
  return refusals;
}

// Waits until the station has printed the line of its first job: its start-up is over.
bool WaitForJobLine(const StationProcess& station) {
  return WaitUntil(
      [&] {
        const std::vector<std::string> lines = station.Lines();
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.rfind("interrupted ", 0) != 0; });
      },
      std::chrono::minutes(2));
}

bool HasLine(const StationProcess& station, const std::string& wanted) {
  const std::vector<std::string> lines = station.Lines();
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

TEST_F(LineTest, StationsKeepingOwnRangesFromOneCopiedConfigNeverWriteAValueToTwoDevices) {
  constexpr int kStations = 3;
  const int devices = std::max(DevicesPerStation() / 5, 6);
  const std::string copied = folder_.File("copied.ini");
  ASSERT_NO_FATAL_FAILURE(WriteOwnRangesConfig(copied));
  std::vector<std::string> configs;
  for (int i = 0; i < kStations; ++i) {
    const std::string name = "own-" + std::to_string(i);
    configs.push_back(folder_.File(name + ".ini"));
    std::filesystem::copy_file(copied, configs.back());
    StationProcess& station = AddStation(name, {"--devices", std::to_string(devices), "--fail-percent", "10", "--seed",
                                                std::to_string(2000 + i), "--config", configs.back()});
    ASSERT_TRUE(station.Start());
  }

  // Station 0 is killed twice and comes back the second time with the copied config.ini
  // again, as a station whose file was restored from the copy; station 1 is killed once.
  std::mt19937 random(20261213);
  std::map<int, std::vector<int>> killAfterLines{
      {0, {static_cast<int>(random() % static_cast<unsigned>(devices / 2)) + 1, devices}},
      {1, {static_cast<int>(random() % static_cast<unsigned>(devices)) + 1}}};
  int restarts = 0;
  const int kills = RunStations(killAfterLines, random, [&](int station) {
    if (station == 0 && ++restarts == 2) {
      std::filesystem::copy_file(copied, configs[0], std::filesystem::copy_options::overwrite_existing);
    }
  });
  EXPECT_EQ(kills, 3);

  EXPECT_EQ(IssuedTwice(), "");
  EXPECT_EQ(Rows("SELECT station || ' ' || id FROM jobs WHERE result IS NULL"), "");
  EXPECT_NE(Rows("SELECT id::text FROM jobs WHERE result = 'fail'"), "") << "no write failed: nothing was injected";
  EXPECT_GE(CheckShippedDevices(), kStations * devices - kills);

  Refusals refusals;
  for (const auto& station : stations_) {
    const Refusals counted = CountRefusals(station->Lines());
    refusals.Jobs += counted.Jobs;
    refusals.PassedOver += counted.PassedOver;
  }
  std::cout << "own ranges: " << refusals.Jobs << " jobs refused by the record, " << refusals.PassedOver
            << " issued values passed over; " << kills << " stations killed\n";
  // Every station starts from the same values, and one comes back to them: the record
  // turns the later ones away.
  EXPECT_GT(refusals.PassedOver, 0);
}

TEST_F(LineTest, AStationRenamedMidRunLeavesNothingOfItsOldNamesRunningOrHeld) {
  const int devices = std::max(DevicesPerStation() / 20, 5);
  const std::vector<std::string> plain{"--devices", std::to_string(devices)};
  // A station that runs beside it the whole time: no recovery may take its jobs.
  StationProcess& beside =
      AddStation("beside", {"--devices", std::to_string(devices * 4), "--fail-percent", "10", "--seed", "77"});
  ASSERT_TRUE(beside.Start());
  // The stations that are killed never run out of devices before the test hangs their next
  // one, however fast they run; the last one writes its few and ends.
  const std::vector<std::string> endless{"--devices", "100000"};
  StationProcess* renamed = &AddStation("first", endless, "renamed");
  ASSERT_TRUE(renamed->Start());
  ASSERT_TRUE(WaitForJobLine(*renamed)) << renamed->Errors();
  devsim::CBusControl bus{devsim::CBusStore(BusFolder("renamed"))};

  // Killed while it writes a device: its job is left running.
  // Every write hangs from now on, whichever device the station is at: the record shows
  // the job that hangs as running with none of its values written.
  ASSERT_TRUE(bus.SetLatency(devsim::Operation::Write, devsim::kMaxLatencyMs)) << bus.Error();
  const std::string runningQuery =
      "SELECT id::text FROM jobs j WHERE station = 'first' AND result IS NULL AND "
      "NOT EXISTS(SELECT 1 FROM job_values v WHERE v.job = j.id AND v.state = 'written')";
  ASSERT_TRUE(WaitUntil([&] { return !Rows(runningQuery).empty(); }, std::chrono::minutes(2)));
  const std::string running = Rows(runningQuery);
  renamed->Kill();
  renamed->Wait();
  ASSERT_TRUE(bus.SetLatency(devsim::Operation::Write, 0)) << bus.Error();
  ASSERT_TRUE(WaitForRows(SessionHolderQuery("first"), ""));

  // Started again under a new name on the same bus: its recovery takes the old name's job.
  renamed = &AddStation("second", endless, "renamed");
  ASSERT_TRUE(renamed->Start());
  ASSERT_TRUE(WaitForJobLine(*renamed)) << renamed->Errors();
  ASSERT_TRUE(HasLine(*renamed, "interrupted " + running + " first"));
  EXPECT_EQ(Rows("SELECT result FROM jobs WHERE id = " + running), "interrupted");

  // Killed while its next job holds values from the pool and has not begun in the record.
  // Every boot download hangs from now on: the job that hangs holds its pooled values,
  // which a job takes before its loader step and begins with after it.
  ASSERT_TRUE(bus.SetLatency(devsim::Operation::Boot, devsim::kMaxLatencyMs)) << bus.Error();
  const std::string heldQuery = "SELECT item || '=' || value FROM pool_held WHERE station = 'second'";
  ASSERT_TRUE(WaitUntil([&] { return !Rows(heldQuery).empty(); }, std::chrono::minutes(2)));
  const std::string held = Rows(heldQuery);
  renamed->Kill();
  renamed->Wait();
  ASSERT_TRUE(bus.SetLatency(devsim::Operation::Boot, 0)) << bus.Error();
  ASSERT_TRUE(WaitForRows(SessionHolderQuery("second"), ""));
  EXPECT_EQ(Rows(heldQuery), held);

  renamed = &AddStation("third", plain, "renamed");
  ASSERT_TRUE(renamed->Start());
  EXPECT_EQ(renamed->Wait(), 0) << renamed->Errors();
  EXPECT_EQ(beside.Wait(), 0) << beside.Errors();

  // What the old names held went back to the pool: handed out again, or waiting there.
  EXPECT_EQ(Rows("SELECT x FROM unnest(string_to_array('" + held +
                 "', ', ')) x "
                 "EXCEPT SELECT item || '=' || value FROM pool_returned "
                 "EXCEPT SELECT item || '=' || value FROM issued"),
            "");
  EXPECT_EQ(Rows("SELECT station || ' ' || id FROM jobs WHERE result IS NULL"), "");
  EXPECT_EQ(Rows("SELECT station || ' ' || item FROM pool_held"), "");
  EXPECT_EQ(Rows("SELECT id::text FROM jobs WHERE station = 'beside' AND result = 'interrupted'"), "");
  EXPECT_EQ(IssuedTwice(), "");
  CheckShippedDevices();
}

TEST_F(LineTest, AStationStartedUnderALiveStationsNameIsRefusedAndTheLiveOneGoesOn) {
  const int devices = std::max(DevicesPerStation() / 10, 5);
  StationProcess& live =
      AddStation("twin", {"--devices", std::to_string(devices), "--fail-percent", "10", "--seed", "31"});
  ASSERT_TRUE(live.Start());
  ASSERT_TRUE(WaitForJobLine(live)) << live.Errors();

  StationProcess& twin = AddStation("twin", {"--devices", std::to_string(devices)}, "twin-again");
  ASSERT_TRUE(twin.Start());
  EXPECT_EQ(twin.Wait(), 1);
  EXPECT_NE(twin.Errors().find("another station named \"twin\" is connected"), std::string::npos) << twin.Errors();
  EXPECT_EQ(twin.Lines(), std::vector<std::string>{});
  const auto twinBus = devsim::CBusControl(devsim::CBusStore(BusFolder("twin-again"))).Snapshot();
  EXPECT_TRUE(!twinBus || twinBus->Devices.empty());

  EXPECT_EQ(live.Wait(), 0) << live.Errors();
  for (const std::string& line : live.Lines()) {
    EXPECT_EQ(line.find("refused"), std::string::npos) << line;
    EXPECT_EQ(line.find("record-error"), std::string::npos) << line;
  }
  EXPECT_EQ(Rows("SELECT id || ' ' || coalesce(result, 'running') FROM jobs "
                 "WHERE result IS NULL OR result NOT IN ('pass', 'fail')"),
            "");
  EXPECT_EQ(Rows("SELECT count(*)::text FROM jobs WHERE result = 'pass'"), std::to_string(devices));
  EXPECT_EQ(CheckShippedDevices(), devices);
  EXPECT_EQ(IssuedTwice(), "");
}

}  // namespace
