// A line of stations on one PostgreSQL server: separate station processes, each on a
// simulated bus of its own, draw the Auto values of every item from the line's one pool
// while writes fail and stations are killed and started again.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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
#include "items/ItemTable.h"
#include "items/RangeRules.h"
#include "record/ProductionRecord.h"
#include "support/PostgresCluster.h"
#include "support/TempDir.h"
#include "text/TextCodec.h"

namespace {

// The ranges the line's pool starts with: big enough for every job of the test, failed
// ones included, so that no station runs dry.
struct PoolStart {
  ItemId Item;
  const char* Start;
  const char* End;
};
constexpr PoolStart kPoolRanges[] = {
    {ItemId::DS, "LN000001", "LN099999"},
    {ItemId::WM, "0C1122000000", "0C11220FFFFF"},
    {ItemId::BM, "0C1133000000", "0C11330FFFFF"},
    {ItemId::LM, "0C1144000000", "0C11440FFFFF"},
    {ItemId::IM, "35000000000000", "35000000999999"},
};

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
  for (const PoolStart& range : kPoolRanges) {
    ASSERT_TRUE(record->SetPoolRange(range.Item, range.Start, range.End)) << record->LastError();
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
    return cluster_.Query("line", "SELECT coalesce(string_agg(t.x, ', '), '') FROM (" + sql + ") t(x)").value_or("failed");
  }

  StationProcess& AddStation(const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args{"--bus", folder_.File("bus-" + name), "--db", uri_, "--station", name};
    args.insert(args.end(), extra.begin(), extra.end());
    stations_.push_back(std::make_unique<StationProcess>(args, folder_.File(name + ".out")));
    return *stations_.back();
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
    StationProcess& station = AddStation("station-" + std::to_string(i),
                                         {"--devices", std::to_string(devices), "--fail-percent", "10", "--seed",
                                          std::to_string(1000 + i)});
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
  int kills = 0;
  for (int running = kStations; running > 0; std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
    running = 0;
    for (int i = 0; i < kStations; ++i) {
      StationProcess& station = *stations_[static_cast<size_t>(i)];
      if (!station.Running()) continue;
      auto& due = killAfterJobs[i];
      if (!due.empty() && static_cast<int>(station.Lines().size()) >= due.front()) {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        station.Kill();
        station.Wait();
        ASSERT_TRUE(station.Start());
        due.erase(due.begin());
        ++kills;
      } else if (const std::optional<int> status = station.Ended()) {
        EXPECT_EQ(*status, 0) << "station " << i;
        continue;
      }
      ++running;
    }
  }
  EXPECT_EQ(kills, kStations);

  // A last station hands out every value the failed jobs gave back.
  StationProcess& drain = AddStation("drain", {"--drain", "1"});
  ASSERT_TRUE(drain.Start());
  ASSERT_EQ(drain.Wait(), 0);

  // No value is issued twice.
  EXPECT_EQ(Rows("SELECT v.item || '=' || v.value FROM job_values v JOIN jobs j ON j.id = v.job "
                 "WHERE j.result IN ('pass', 'interrupted') GROUP BY v.item, v.value HAVING count(*) > 1"),
            "");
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
  ASSERT_TRUE(line->ReadPool(ranges)) << line->LastError();
  ASSERT_EQ(ranges.size(), std::size(kPoolRanges));
  for (const record::PoolRange& range : ranges) {
    SCOPED_TRACE(ItemInfoOf(range.Item).Key);
    EXPECT_EQ(range.Returned, 0);
    const std::string issued = Rows("SELECT v.value FROM job_values v JOIN jobs j ON j.id = v.job WHERE v.item = '" +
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

  // The devices themselves, as each left its station: every one holds a whole identity,
  // and no value is on two.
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
  // A station killed after a pass and before the device left is written again: one device
  // for two passes.
  EXPECT_GE(shipped, kStations * devices - kills);
  for (const auto& [value, count] : holders) EXPECT_EQ(count, 1) << value << " is on " << count << " devices";
}

}  // namespace
