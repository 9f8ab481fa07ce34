#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/ControlIds.h"
#include "engine/JobPreparation.h"
#include "port/MessageLine.h"
#include "port/UiUpdate.h"
#include "support/FakeDevAccess.h"
#include "support/FaultyRecord.h"
#include "support/JobTestContext.h"
#include "support/PostgresCluster.h"
#include "support/RecordResults.h"

namespace {

std::string DeviceText(const std::optional<std::vector<uint8_t>>& bytes) {
  if (!bytes) return "";
  std::string text(bytes->begin(), bytes->end());
  return text.substr(0, text.find('\0'));
}

std::string DeviceMac(const std::optional<std::vector<uint8_t>>& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t byte : bytes.value_or(std::vector<uint8_t>{})) text += {kHex[byte >> 4], kHex[byte & 15]};
  return text;
}

// The line's server: one throwaway cluster for the test program, started by the first
// station that needs it and stopped with the suite, so that a test that needs none starts
// none.
std::unique_ptr<CPostgresCluster>& LineServer() {
  static std::unique_ptr<CPostgresCluster> cluster;
  return cluster;
}

CPostgresCluster& Cluster() {
  if (!LineServer()) LineServer() = std::make_unique<CPostgresCluster>();
  return *LineServer();
}

class SharedRanges : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { LineServer().reset(); }
};

constexpr const char* kStation = "test station";

// A database of its own on the line's server; the test fails when the cluster did not
// start. A station makes it first, so that the cluster's programs are started before the
// station's context has any thread of its own.
std::string FreshDatabase() {
  static int counter = 0;
  const std::string name = "line_" + std::to_string(++counter);
  EXPECT_EQ(Cluster().Error(), "");
  EXPECT_TRUE(Cluster().CreateDatabase(name)) << Cluster().Error();
  return name;
}

// A station on a line whose Auto items draw from the pool of a PostgreSQL record of its
// own: the serial number and the Wi-Fi MAC, each with a station range of its own that must
// stay untouched; one device in LOADER mode attached. The record fails the calls a test
// names.
class PoolStation {
 public:
  PoolStation() {
    record::OpenResult line = record::OpenProductionRecord(Cluster().Uri(Database), kStation);
    EXPECT_TRUE(line.Record) << line.Error;
    auto record = std::make_unique<CFaultyRecord>(std::move(line.Record));
    Pool = record.get();
    Test.Ctx.Record.Adopt(std::move(record));
    Test.Ctx.Device = &Device;
    Device.SetMaskrom(false);
    Test.SetFlag(&CIniSettingBase::SharedRanges, true);
    Test.SelectAuto(ItemId::DS, u"SN0001", 10);
    Test.SelectAuto(ItemId::WM, u"001122334455", 10);
    EXPECT_TRUE(Ok(Pool->SetPoolRange(ItemId::DS, "LN0100", "LN0199")));
    EXPECT_TRUE(Ok(Pool->SetPoolRange(ItemId::WM, "02AA00000000", "02AA00000009")));
    Attach(u"LOADER");
  }

  void Attach(const std::u16string& state) { Test.Attach(1, state); }

  // Every call fails as with the server gone, until ServerBack.
  void ServerGone() {
    Pool->Fail(CFaultyRecord::kEveryCall, record::ErrorKind::Unreachable,
               "the production record server cannot be reached (a test cut it off)");
  }
  void ServerBack() { Pool->Heal(); }

  // Values taken and held for this station without a job, in all items, as the server has
  // them.
  size_t HeldCount() {
    const auto count =
        Cluster().Query(Database, "SELECT count(*) FROM pool_held WHERE station = '" + std::string(kStation) + "'");
    EXPECT_TRUE(count) << Cluster().Error();
    return count ? std::stoul(*count) : 0;
  }

  // A write as a press starts it; false when the preparation refused.
  bool Write() {
    Test.Window.ClearRecords();
    if (!Test.Ctx.State.Control.TryStart(CJobControl::Kind::Write)) return false;
    const bool started = PrepareWriteJob(Test.Ctx);
    Test.WaitForJob();
    return started;
  }

  std::string WrittenSerial() { return DeviceText(Device.Record(ITEM_SN)); }
  std::string WrittenWifi() { return DeviceMac(Device.Record(ITEM_WIFI_MAC)); }

  record::PoolRange Range(ItemId item) {
    std::vector<record::PoolRange> ranges;
    EXPECT_TRUE(Took(Pool->ReadPool(), ranges));
    for (const record::PoolRange& range : ranges) {
      if (range.Item == item) return range;
    }
    ADD_FAILURE() << "no pool range";
    return {};
  }

  ItemSetting Own(ItemId id) {
    auto guard = Test.Settings.Guard();
    return Test.Settings.Item(id);
  }

  std::vector<FakeMainWindowPort::Update> ErrorLines() {
    std::vector<FakeMainWindowPort::Update> errors;
    for (const auto& line : Test.Window.LineUpdates()) {
      if (line.Argument == LINE_ERROR) errors.push_back(line);
    }
    return errors;
  }

  const std::string Database = FreshDatabase();
  JobTestContext Test;
  FakeDevAccess Device;
  CFaultyRecord* Pool = nullptr;
};

TEST_F(SharedRanges, AutoItemsWriteThePoolsValuesAndLeaveTheStationsRangesAlone) {
  PoolStation t;
  t.Test.LoadLanguage({"IDS_INFO_RANGE_LOW=%s|%u"});
  {
    auto guard = t.Test.Settings.Guard();
    t.Test.Settings.WM.Left = 1000;  // the station's own range would not warn: the pool's does
    t.Test.Settings.WM.WarnBelow = 100;
  }
  ASSERT_TRUE(t.Write());
  EXPECT_EQ(t.WrittenSerial(), "LN0100");
  EXPECT_EQ(t.WrittenWifi(), "02AA00000000");
  EXPECT_EQ(t.Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_SUCCESS}));
  EXPECT_EQ(CountLines(t.Test.Window.Lines(), u"WIFI MAC|9"), 1);

  ASSERT_TRUE(t.Write());
  EXPECT_EQ(t.WrittenSerial(), "LN0101");
  EXPECT_EQ(t.WrittenWifi(), "02AA00000001");
  EXPECT_EQ(t.Range(ItemId::DS).Taken, 2);
  EXPECT_EQ(t.HeldCount(), 0u);
  EXPECT_EQ(t.Own(ItemId::DS).Current, u"SN0001");
  EXPECT_EQ(t.Own(ItemId::DS).Left, 10);
  EXPECT_EQ(t.Own(ItemId::WM).Current, u"001122334455");

  std::vector<record::JobRow> jobs;
  ASSERT_TRUE(Took(t.Pool->ListJobs({}), jobs));
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].Values[ItemIndex(ItemId::DS)]->Value, "LN0101");
  EXPECT_EQ(jobs[0].Result, record::JobResult::Pass);
}

// The pool passes over a value an earlier job issued (here one of another line's stations
// that wrote it by hand), without the station's own pass-over.
TEST_F(SharedRanges, ThePoolPassesOverIssuedValues) {
  PoolStation t;
  int64_t job = 0;
  ASSERT_TRUE(
      Took(t.Pool->BeginWriteJob({{ItemId::DS, "LN0100", ItemSource::Input, record::ValueNote::None, false}}), job));
  ASSERT_TRUE(Ok(t.Pool->FinishJob(job, record::JobResult::Pass, 1, "")));
  ASSERT_TRUE(t.Write());
  EXPECT_EQ(t.WrittenSerial(), "LN0101");
  EXPECT_EQ(t.Own(ItemId::DS).Current, u"SN0001");
}

// A job that failed or was stopped used nothing up: the next device gets its values.
TEST_F(SharedRanges, AFailedOrStoppedJobsValuesGoToTheNextDevice) {
  const std::function<void(PoolStation&)> breaks[] = {
      [](PoolStation& t) { t.Device.WriteResult = 0; },
      [](PoolStation& t) { t.Device.OnWrite([&t](int32_t) { t.Test.Ctx.State.Control.RequestStop(); }); },
  };
  for (const auto& breakJob : breaks) {
    PoolStation t;
    breakJob(t);
    ASSERT_TRUE(t.Write());
    EXPECT_NE(t.Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_SUCCESS}));
    EXPECT_EQ(t.Range(ItemId::DS).Returned, 1);
    EXPECT_EQ(t.Range(ItemId::WM).Returned, 1);

    t.Device.WriteResult = 1;
    t.Device.OnWrite(nullptr);
    ASSERT_TRUE(t.Write());
    EXPECT_EQ(t.WrittenSerial(), "LN0100");
    EXPECT_EQ(t.WrittenWifi(), "02AA00000000");
    EXPECT_EQ(t.Range(ItemId::DS).Taken, 1);
    EXPECT_EQ(t.Range(ItemId::DS).Returned, 0);
  }
}

// Refusals after the take: the values go back and the next job gets them.
TEST_F(SharedRanges, APreparationRefusedAfterTheTakeGivesTheValuesBack) {
  struct Case {
    const char* Name;
    std::function<void(PoolStation&)> Arrange;
  };
  const Case cases[] = {
      {"MASKROM without a loader", [](PoolStation& t) { t.Attach(u"Found one device in MASKROM mode"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PoolStation t;
    c.Arrange(t);
    EXPECT_FALSE(t.Write());
    EXPECT_EQ(t.HeldCount(), 0u);
    EXPECT_EQ(t.Range(ItemId::DS).Returned, 1);
    EXPECT_TRUE(t.Device.WrittenItems().empty());
  }
}

// The device and the station's own values are checked before the take: a press with
// nothing attached (or an Auto start whose device went again), or with a malformed box,
// leaves the line's pool untouched.
TEST_F(SharedRanges, APreparationRefusedBeforeTheTakeTakesNothingFromThePool) {
  struct Case {
    const char* Name;
    std::function<void(PoolStation&)> Arrange;
    bool MessageBox;
  };
  const Case cases[] = {
      {"a press without a device", [](PoolStation& t) { t.Test.Attach(0, u""); }, true},
      {"an Auto start without a device",
       [](PoolStation& t) {
         t.Test.SetFlag(&CIniSettingBase::AutoMode, true);
         t.Test.Attach(0, u"");
       },
       false},
      {"a malformed box", [](PoolStation& t) { t.Test.SelectInput(ItemId::BM, IDC_BTMAC_BOX, u"bad"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PoolStation t;
    c.Arrange(t);
    std::vector<std::string> calls;
    t.Pool->OnCall([&](std::string_view call) { calls.emplace_back(call); });
    EXPECT_FALSE(t.Write());
    t.Pool->OnCall(nullptr);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "TakeFromPool"), 0);
    EXPECT_EQ(t.Range(ItemId::DS).Taken, 0);
    EXPECT_EQ(t.Range(ItemId::DS).Returned, 0);
    EXPECT_EQ(t.Test.Window.MessageBoxes().size(), c.MessageBox ? 1u : 0u);
  }
}

// The job never began with its values: the loader failed, or the device turned out to hold
// an interrupted job's values (all of them: nothing to write; some: that job runs again).
TEST_F(SharedRanges, AJobThatNeverBeganWithItsValuesGivesThemBack) {
  struct Case {
    const char* Name;
    std::function<void(PoolStation&)> Arrange;
    std::string Serial;  // what the device holds afterwards
  };
  const auto interruptedJob = [](PoolStation& t, bool wifiOnDevice) {
    int64_t job = 0;
    ASSERT_TRUE(
        Took(t.Pool->BeginWriteJob({{ItemId::DS, "SN0500", ItemSource::Auto, record::ValueNote::None, false},
                                    {ItemId::WM, "02BB00000000", ItemSource::Auto, record::ValueNote::None, false}}),
             job));
    std::vector<record::JobRow> marked;
    ASSERT_TRUE(Took(t.Pool->MarkInterruptedJobs(), marked));
    t.Device.SetRecord(ITEM_SN, {'S', 'N', '0', '5', '0', '0', 0});
    if (wifiOnDevice) t.Device.SetRecord(ITEM_WIFI_MAC, {0x02, 0xBB, 0, 0, 0, 0});
    t.Test.SetFlag(&CIniSettingBase::AutoMode, true);  // the device's own values tell its history
  };
  const Case cases[] = {
      {"loader refused",
       [](PoolStation& t) {
         t.Attach(u"Found one device in MASKROM mode");
         t.Test.Window.SetControlText(IDC_LOADER_BOX, u"boot.bin");
         t.Device.SetFirmwareResult = 0;
       },
       ""},
      {"already provisioned", [&](PoolStation& t) { interruptedJob(t, true); }, "SN0500"},
      {"interrupted job resumed", [&](PoolStation& t) { interruptedJob(t, false); }, "SN0500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PoolStation t;
    c.Arrange(t);
    ASSERT_TRUE(t.Write());
    EXPECT_EQ(t.WrittenSerial(), c.Serial);
    EXPECT_EQ(t.HeldCount(), 0u);
    EXPECT_EQ(t.Range(ItemId::DS).Returned, 1);
    EXPECT_EQ(t.Range(ItemId::WM).Returned, 1);
    EXPECT_EQ(t.Range(ItemId::DS).Next, "LN0101") << "LN0100 waits among the given-back values";
  }
}

// Whatever the record's trouble, the station says so in a line and lights FAIL, also in
// Auto mode, and never stops the line with a message box.
TEST_F(SharedRanges, RecordProblemsRefuseWithALineAndTheFailLamp) {
  for (const bool autoMode : {false, true}) {
    SCOPED_TRACE(autoMode ? "Auto mode" : "by hand");
    PoolStation t;
    t.Test.SetFlag(&CIniSettingBase::AutoMode, autoMode);
    auto expectRefusal = [&t](const std::u16string& key) {
      EXPECT_FALSE(t.Write());
      EXPECT_TRUE(t.Test.Window.MessageBoxes().empty());
      const auto errors = t.ErrorLines();
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].Text.substr(0, key.size()), key);
      EXPECT_EQ(t.Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_FAIL}));
      EXPECT_NE(t.Test.LogText().find("Production record cannot be"), std::string::npos);
      EXPECT_FALSE(t.Test.Ctx.State.Control.IsBusy());
    };

    // Used up: the serial number's last value went to the first device. The Wi-Fi MAC's
    // range has more, but a take is all or none.
    ASSERT_TRUE(Ok(t.Pool->SetPoolRange(ItemId::DS, "LN0100", "LN0100")));
    ASSERT_TRUE(t.Write());
    expectRefusal(u"IDS_ERROR_RECORD_WRITE");
    EXPECT_EQ(t.Range(ItemId::WM).Taken, 1);

    ASSERT_TRUE(Ok(t.Pool->SetPoolRange(ItemId::DS, "LN0200", "LN0299")));
    t.ServerGone();
    expectRefusal(u"IDS_ERROR_RECORD_WRITE");  // the take finds the server gone
    expectRefusal(u"IDS_ERROR_RECORD_OPEN");   // and the reconnection too, until it is back
    EXPECT_EQ(t.Device.WrittenItems().size(), 2u) << "only the first device";

    t.ServerBack();
    // A new device: in Auto mode the first one would be known as come back.
    t.Device.SetRecord(ITEM_SN, {});
    t.Device.SetRecord(ITEM_WIFI_MAC, {});
    ASSERT_TRUE(t.Write());
    EXPECT_EQ(t.WrittenSerial(), "LN0200");
    EXPECT_EQ(t.Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_SUCCESS}));
  }
}

// The values of a job that never began could not be given back: the station still holds
// them, and they go back when the station recovers from the lost connection.
TEST_F(SharedRanges, ValuesThatCouldNotBeGivenBackReturnAtTheRecovery) {
  PoolStation t;
  t.Attach(u"Found one device in MASKROM mode");
  t.Test.Window.SetControlText(IDC_LOADER_BOX, u"boot.bin");
  t.Device.SetFirmwareResult = 0;
  t.Pool->Fail("ReturnHeldValues", record::ErrorKind::Unreachable, "the production record server cannot be reached", 1,
               true);
  ASSERT_TRUE(t.Write());
  EXPECT_EQ(t.HeldCount(), 2u);
  EXPECT_EQ(CountLines(t.Test.Window.Lines(), u"IDS_ERROR_RECORD_WRITE"), 1);
  EXPECT_TRUE(t.Pool->NeedsRecovery());

  t.Device.SetFirmwareResult = 1;
  ASSERT_TRUE(t.Write());
  EXPECT_EQ(t.WrittenSerial(), "LN0100");
  EXPECT_EQ(t.WrittenWifi(), "02AA00000000");
  EXPECT_EQ(t.HeldCount(), 0u);
  EXPECT_EQ(t.Range(ItemId::DS).Taken, 1);
}

// A file record keeps no pool: shared ranges there refuse every write with the record's
// own words, as a line with the FAIL lamp.
TEST_F(SharedRanges, OnAFileRecordEveryWriteIsRefusedAsARecordProblem) {
  JobTestContext test;
  FakeDevAccess device;
  test.Ctx.Device = &device;
  test.SetFlag(&CIniSettingBase::SharedRanges, true);
  test.SelectAuto(ItemId::DS, u"SN0001", 10);
  test.Attach(1, u"LOADER");
  ASSERT_TRUE(test.Ctx.State.Control.TryStart(CJobControl::Kind::Write));
  EXPECT_FALSE(PrepareWriteJob(test.Ctx));
  EXPECT_TRUE(test.Window.MessageBoxes().empty());
  const std::string problem = FailureOf(test.Ctx.Record.Get()->TakeFromPool({ItemId::DS}));
  EXPECT_FALSE(problem.empty());
  EXPECT_EQ(test.Window.Lines(), (std::vector<std::u16string>{u"IDS_ERROR_RECORD_WRITE"}));
  EXPECT_NE(test.LogText().find(problem), std::string::npos);
  EXPECT_EQ(test.Window.Results(), (std::vector<std::intptr_t>{RESULT_FAIL}));
  EXPECT_TRUE(device.WrittenItems().empty());
}

// The server goes at the job's result: the device holds the values, the record never heard
// how the job ended. The job fails; once the server is back the station reconnects by
// itself, reports the job interrupted, keeps its values issued and goes on with new ones.
TEST_F(SharedRanges, AJobWhoseResultWasLostIsInterruptedOnceTheServerIsBack) {
  PoolStation t;
  std::atomic<bool> dropAtResult{true};
  t.Pool->OnCall([&](std::string_view call) {
    if (call == "FinishJob" && dropAtResult.exchange(false)) t.ServerGone();
  });
  ASSERT_TRUE(t.Write());
  EXPECT_EQ(t.WrittenSerial(), "LN0100");
  EXPECT_EQ(t.Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_FAIL})) << "never a pass without its result";
  EXPECT_FALSE(t.ErrorLines().empty());
  EXPECT_EQ(t.ErrorLines()[0].Text.substr(0, 22), u"IDS_ERROR_RECORD_WRITE");
  EXPECT_TRUE(t.Pool->NeedsRecovery());
  EXPECT_EQ(t.Own(ItemId::DS).Current, u"SN0001");

  t.ServerBack();
  ASSERT_TRUE(t.Write());
  EXPECT_FALSE(t.Pool->NeedsRecovery());
  EXPECT_EQ(t.WrittenSerial(), "LN0101") << "the interrupted job keeps LN0100";
  EXPECT_EQ(t.Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_SUCCESS}));
  // Told as the preparation found it, and again after the job emptied the list.
  const auto errors = t.ErrorLines();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].Text, u"IDS_INFO_JOB_INTERRUPTED");
  EXPECT_EQ(errors[1].Text, u"IDS_INFO_JOB_INTERRUPTED");
  EXPECT_NE(t.Test.LogText().find("Job 1 was interrupted"), std::string::npos);

  std::vector<record::JobRow> jobs;
  ASSERT_TRUE(Took(t.Pool->ListJobs({}), jobs));
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[1].Result, record::JobResult::Interrupted);
  EXPECT_EQ(t.Range(ItemId::DS).Returned, 0);
}

}  // namespace
