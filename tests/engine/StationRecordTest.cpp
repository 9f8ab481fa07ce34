#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "app/ControlIds.h"
#include "engine/JobPreparation.h"
#include "engine/ReadJob.h"
#include "engine/StartUp.h"
#include "engine/StationRecord.h"
#include "engine/WriteJob.h"
#include "port/MessageLine.h"
#include "port/UiUpdate.h"
#include "support/FakeDevAccess.h"
#include "support/FaultyRecord.h"
#include "support/IndexDamage.h"
#include "support/JobTestContext.h"
#include "support/RecordResults.h"
#include "text/TextCodec.h"

namespace {

// A station whose every job goes through preparation: the serial number and the Wi-Fi MAC
// from Auto ranges, one device in LOADER mode attached.
class RecordedStation : public ::testing::Test {
 protected:
  RecordedStation() {
    Test.Ctx.Device = &Device;
    Device.SetMaskrom(false);
    Test.SelectAuto(ItemId::DS, u"SN0001", 10);
    Test.SelectAuto(ItemId::WM, u"001122334455", 10);
    Test.Attach(1, u"LOADER");
  }

  bool Write() {
    if (!Test.Ctx.State.Control.TryStart(CJobControl::Kind::Write)) return false;
    if (!PrepareWriteJob(Test.Ctx)) return false;
    Test.WaitForJob();
    return true;
  }

  std::vector<record::JobRow> Jobs() {
    std::vector<record::JobRow> rows;
    EXPECT_TRUE(Took(Test.Ctx.Record.Get()->ListJobs({}), rows));
    return rows;
  }

  // The answers to writing an issued value in the audit trail, newest first.
  std::vector<record::AuditEntry> Answers() {
    std::vector<record::AuditEntry> rows;
    EXPECT_TRUE(Took(Test.Ctx.Record.Get()->ListAudit({}), rows));
    std::erase_if(rows, [](const auto& row) { return row.Event.Kind != record::AuditKind::OverrideAnswer; });
    return rows;
  }

  // A job of another station (or an earlier device) that put values on file.
  int64_t FileJob(const std::vector<record::NewValue>& values, std::optional<record::JobResult> result) {
    record::CProductionRecord& record = *Test.Ctx.Record.Get();
    int64_t job = 0;
    EXPECT_TRUE(Took(record.BeginWriteJob(values), job));
    for (const record::NewValue& value : values) EXPECT_TRUE(Ok(record.MarkWritten(job, value.Item)));
    if (result) {
      EXPECT_TRUE(Ok(record.FinishJob(job, *result, 10, "")));
    }
    return job;
  }
  void Reopen() {
    // What a new start of the program does with the same file: the running job is interrupted.
    // The old process is gone first (a file serves one at a time); the test's context opens
    // the file again at its next job.
    Test.Ctx.Record.Adopt(nullptr);
    JobContext fresh{Test.Settings, Test.Language, Test.Window};
    fresh.Record.Configure(Test.Dir.File("production.db"), "test station");
    ASSERT_TRUE(fresh.Record.Open());
  }

  void SetCurrent(ItemId id, const std::u16string& current) {
    auto guard = Test.Settings.Guard();
    Test.Settings.Item(id).Current = current;
  }

  JobTestContext Test;
  FakeDevAccess Device;
};

TEST_F(RecordedStation, ReservesTheValuesBeforeTheFirstRecordWriteAndCommitsTheResult) {
  std::optional<record::JobRow> seen;
  Device.OnWrite([&](int32_t) {
    if (seen) return;
    const auto rows = Test.Ctx.Record.Get()->ListJobs({});
    if (rows && !rows->empty()) seen = rows->front();
  });
  ASSERT_TRUE(Write());

  ASSERT_TRUE(seen) << "no job in the record at the first record write";
  EXPECT_FALSE(seen->Result);
  for (ItemId id : {ItemId::DS, ItemId::WM}) {
    ASSERT_TRUE(seen->Values[ItemIndex(id)]);
    EXPECT_EQ(seen->Values[ItemIndex(id)]->State, record::ValueState::Reserved);
  }
  const record::JobRow done = Jobs().front();
  EXPECT_EQ(done.Result, record::JobResult::Pass);
  EXPECT_EQ(done.Values[ItemIndex(ItemId::DS)]->Value, "SN0001");
  EXPECT_EQ(done.Values[ItemIndex(ItemId::WM)]->Value, "001122334455");
  EXPECT_EQ(done.Values[ItemIndex(ItemId::WM)]->State, record::ValueState::Written);
  EXPECT_EQ(done.Values[ItemIndex(ItemId::WM)]->Source, ItemSource::Auto);
}

TEST_F(RecordedStation, AFailedJobKeepsItsStepAndItsValuesAreOfferedAgain) {
  Device.WriteResult = 0;
  ASSERT_TRUE(Write());
  const record::JobRow failed = Jobs().front();
  EXPECT_EQ(failed.Result, record::JobResult::Fail);
  EXPECT_EQ(failed.Detail, "IDS_ERROR_SN_FAIL");

  Device.WriteResult = 1;
  Test.Window.ClearRecords();
  ASSERT_TRUE(Write());
  EXPECT_EQ(CountLines(Test.Window.Lines(), u"IDS_INFO_VALUE_SKIPPED"), 0);
  EXPECT_EQ(Jobs().front().Values[ItemIndex(ItemId::DS)]->Value, "SN0001");
}

// A config.ini restored from an old copy (or a crash before the save) sets the ranges back
// to values that devices hold: each item passes over them, whatever its form.
TEST_F(RecordedStation, AnAutoCurrentAlreadyIssuedIsPassedOverAndTheRangeSaved) {
  ASSERT_TRUE(Write());
  ASSERT_TRUE(Write());
  SetCurrent(ItemId::DS, u"SN0001");
  SetCurrent(ItemId::WM, u"001122334455");
  Test.ForgetConfig();
  Test.Window.ClearRecords();

  ASSERT_TRUE(Write());
  const record::JobRow third = Jobs().front();
  EXPECT_EQ(third.Result, record::JobResult::Pass);
  EXPECT_EQ(third.Values[ItemIndex(ItemId::DS)]->Value, "SN0003");
  EXPECT_EQ(third.Values[ItemIndex(ItemId::WM)]->Value, "001122334457");
  EXPECT_EQ(CountLines(Test.Window.Lines(), u"IDS_INFO_VALUE_SKIPPED"), 4);
  EXPECT_TRUE(Test.ConfigSaved());
  auto guard = Test.Settings.Guard();
  EXPECT_EQ(Test.Settings.DS.Current, u"SN0004");
  EXPECT_EQ(Test.Settings.DS.Left, 5);  // 8 left after two devices: two passed over, one used
}

TEST_F(RecordedStation, ARangeThatRunsOutOnIssuedValuesIsRefusedAsUsedUp) {
  ASSERT_TRUE(Write());
  SetCurrent(ItemId::DS, u"SN0001");
  {
    auto guard = Test.Settings.Guard();
    Test.Settings.DS.Left = 1;
  }
  Test.Window.ClearRecords();
  EXPECT_FALSE(Write());
  ASSERT_EQ(Test.Window.MessageBoxes().size(), 1u);
  EXPECT_EQ(Test.Window.MessageBoxes()[0].Text, u"IDS_ERROR_OUT_OF_DEVSN");
  EXPECT_EQ(Jobs().size(), 1u);
}

// A stop that the job sees leaves the device reworked: its values are offered again.
TEST_F(RecordedStation, AStoppedJobIsAbortedAndItsValuesAreOfferedAgain) {
  Device.OnWrite([&](int32_t item) {
    if (item == ITEM_SN) Test.Ctx.State.Control.RequestStop();
  });
  ASSERT_TRUE(Write());
  const record::JobRow stopped = Jobs().front();
  EXPECT_EQ(stopped.Result, record::JobResult::Aborted);
  EXPECT_EQ(stopped.Values[ItemIndex(ItemId::DS)]->State, record::ValueState::Written);
  EXPECT_EQ(stopped.Values[ItemIndex(ItemId::WM)]->State, record::ValueState::Reserved);

  Device.OnWrite(nullptr);
  ASSERT_TRUE(Write());
  EXPECT_EQ(Jobs().front().Values[ItemIndex(ItemId::DS)]->Value, "SN0001");
}

// The operator stopped the job while its last item was written, too late for the job to
// see it: the device holds every value, so the record says it passed and the next device
// never gets them, although the stop leaves the ranges where they were.
TEST_F(RecordedStation, AStopAfterTheLastItemStillRecordsWhatTheDeviceHolds) {
  Test.SelectAuto(ItemId::IM, u"49015420323751", 10);
  Device.OnWrite([&](int32_t item) {
    if (item == ITEM_IMEI) Test.Ctx.State.Control.RequestStop();
  });
  ASSERT_TRUE(Write());
  EXPECT_EQ(CountLines(Test.Window.Lines(), u"IDS_INFO_USER_ABORT"), 1);
  EXPECT_EQ(Jobs().front().Result, record::JobResult::Pass);

  Device.OnWrite(nullptr);
  ASSERT_TRUE(Write());
  EXPECT_EQ(Jobs().front().Values[ItemIndex(ItemId::DS)]->Value, "SN0002");
}

TEST_F(RecordedStation, ARecordThatCannotBeOpenedRefusesWritingUntilItWorks) {
  JobTestContext test;
  FakeDevAccess device;
  test.Ctx.Device = &device;
  const std::string folder = test.Dir.File("records/");
  JobContext ctx{test.Settings, test.Language, test.Window};
  ctx.Device = &device;
  ctx.Record.Configure(folder + "line.db", "test station");
  AttachDevices(ctx, 1, u"LOADER");
  test.SelectAuto(ItemId::DS, u"SN0001", 10);

  ASSERT_TRUE(ctx.State.Control.TryStart(CJobControl::Kind::Write));
  EXPECT_FALSE(PrepareWriteJob(ctx));
  // A line, not a message box, which would hold an unattended line.
  EXPECT_TRUE(test.Window.MessageBoxes().empty());
  const auto lines = test.Window.LineUpdates();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Text.substr(0, 21), u"IDS_ERROR_RECORD_OPEN");
  EXPECT_EQ(lines[0].Argument, LINE_ERROR);
  EXPECT_EQ(test.Window.Results(), (std::vector<std::intptr_t>{RESULT_FAIL}));
  EXPECT_TRUE(device.WrittenItems().empty());
  EXPECT_FALSE(ctx.State.Control.IsBusy());

  std::filesystem::create_directory(folder);
  ASSERT_TRUE(ctx.State.Control.TryStart(CJobControl::Kind::Write));
  EXPECT_TRUE(PrepareWriteJob(ctx));
  ASSERT_TRUE(WaitUntil([&] { return !ctx.State.Control.IsBusy(); }));
  ctx.JobThread.StopAndWait(ctx);
  EXPECT_EQ(device.WrittenItems(), (std::vector<int32_t>{ITEM_SN}));
}

// Every operator can read config.ini: a password there is refused before any connection,
// and the message that says so shows none of it.
TEST(StationRecord, APasswordInTheSettingsIsRefusedWithoutShowingIt) {
  CStationRecord station;
  station.Configure("postgresql://quendrix:s3cret@127.0.0.1:1/line3", "test station");
  EXPECT_FALSE(station.Open());
  EXPECT_THAT(station.Problem(), ::testing::HasSubstr("~/.pgpass"));
  EXPECT_THAT(station.Problem(), ::testing::Not(::testing::HasSubstr("s3cret")));
  EXPECT_THAT(station.Problem(), ::testing::Not(::testing::HasSubstr("cannot be reached")));
}

TEST_F(RecordedStation, AReadJobIsOnFileAndTellsWhereEachValueCameFrom) {
  ASSERT_TRUE(Write());
  Test.LoadLanguage({"IDS_INFO_VALUE_ORIGIN=%s|%s|%s|%s", "IDS_INFO_VALUE_UNKNOWN=%s unknown"});
  Device.SetRecord(ITEM_WIFI_MAC, {0x02, 0x00, 0x00, 0x00, 0x00, 0x01});
  Test.Window.ClearRecords();
  ASSERT_TRUE(Test.Ctx.State.Control.TryStart(CJobControl::Kind::Read));

  EXPECT_TRUE(RunReadJob(Test.Ctx));
  const auto lines = Test.Window.Lines();
  const auto origin = std::find_if(lines.begin(), lines.end(),
                                   [](const std::u16string& line) { return line.rfind(u"SN0001|1|", 0) == 0; });
  ASSERT_NE(origin, lines.end());
  EXPECT_TRUE(origin->ends_with(u"|test station"));
  EXPECT_EQ(CountLines(lines, u"020000000001 unknown"), 1);
  const record::JobRow read = Jobs().front();
  EXPECT_EQ(read.Kind, record::JobKind::Read);
  EXPECT_EQ(read.Result, record::JobResult::Pass);
}

// An Input value issued to another device stops the job before anything is written unless
// the operator answers Yes (a board whose storage was replaced); while the station's lock
// lets nobody override, the question is not asked and counts as No, whatever the operator
// would answer. A value the device holds already is the same device written again.
TEST_F(RecordedStation, AnInputValueIssuedElsewhereAsksAndOneTheDeviceHoldsIsARewrite) {
  FileJob({{ItemId::DS, "SN0100", ItemSource::Input}}, record::JobResult::Pass);
  Test.SelectInput(ItemId::DS, IDC_SN_BOX, u"SN0100");
  const struct {
    const char* Name;
    bool Yes;
    bool MayOverride;
    bool DeviceHoldsIt;
    bool Written;
    record::ValueNote Note;
  } cases[] = {
      {"No", false, true, false, false, record::ValueNote::None},
      {"Yes", true, true, false, true, record::ValueNote::Rework},
      {"Yes, but locked", true, false, false, false, record::ValueNote::None},
      {"held already", false, true, true, true, record::ValueNote::Rewrite},
      {"held already, locked", false, false, true, true, record::ValueNote::Rewrite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Device.SetRecord(ITEM_SN,
                     c.DeviceHoldsIt ? std::vector<uint8_t>{'S', 'N', '0', '1', '0', '0', 0} : std::vector<uint8_t>{});
    Test.Window.SetAnswer(c.Yes);
    Test.Ctx.MayOverride = [&c] { return c.MayOverride; };
    Test.Window.ClearRecords();
    const size_t jobsBefore = Jobs().size();
    const size_t writesBefore = Device.WrittenItems().size();

    const size_t answersBefore = Answers().size();

    ASSERT_TRUE(Write());
    const bool asked = !c.DeviceHoldsIt && c.MayOverride;
    EXPECT_EQ(Test.Window.MessageBoxes().size(), asked ? 1u : 0u) << "the question";
    const auto answers = Answers();
    ASSERT_EQ(answers.size(), answersBefore + (asked ? 1 : 0)) << "the answer in the audit trail";
    if (asked) {
      EXPECT_EQ(answers[0].Event.Field, "sn");
      EXPECT_EQ(answers[0].Event.NewValue, "SN0100");
      EXPECT_EQ(answers[0].Event.Detail.substr(0, 4), c.Yes ? "yes," : "no, ");
    }
    EXPECT_EQ(CountLines(Test.Window.Lines(), u"IDS_ERROR_OVERRIDE_LOCKED"), c.DeviceHoldsIt || c.MayOverride ? 0 : 1);
    EXPECT_EQ(Device.WrittenItems().size() > writesBefore, c.Written);
    if (!c.Written) {
      EXPECT_EQ(CountLines(Test.Window.Lines(), u"IDS_ERROR_VALUE_ISSUED"), 1);
      EXPECT_EQ(Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_FAIL}));
      EXPECT_EQ(Jobs().size(), jobsBefore);
      continue;
    }
    const record::JobRow job = Jobs().front();
    EXPECT_EQ(job.Result, record::JobResult::Pass);
    EXPECT_EQ(job.Values[ItemIndex(ItemId::DS)]->Note, c.Note);
  }
}

// A Yes the audit trail does not take counts as No: no value goes to a second device
// without its answer on record. The operator is told why.
TEST_F(RecordedStation, AYesTheAuditTrailRefusesCountsAsNo) {
  FileJob({{ItemId::DS, "SN0100", ItemSource::Input}}, record::JobResult::Pass);
  Test.SelectInput(ItemId::DS, IDC_SN_BOX, u"SN0100");
  Test.Ctx.Record.Adopt(nullptr);  // a file serves one record object at a time
  auto opened = record::OpenProductionRecord(Test.Dir.File("production.db"), "test station");
  ASSERT_TRUE(opened.Record) << opened.Error;
  auto faulty = std::make_unique<CFaultyRecord>(std::move(opened.Record));
  faulty->Fail("AppendAudit", record::ErrorKind::Unreachable, "the disk is full");
  Test.Ctx.Record.Adopt(std::move(faulty));
  Test.Window.SetAnswer(true);

  ASSERT_TRUE(Write());
  EXPECT_EQ(Test.Window.MessageBoxes().size(), 1u) << "the question";
  EXPECT_TRUE(Device.WrittenItems().empty());
  EXPECT_EQ(CountLines(Test.Window.Lines(), u"IDS_ERROR_AUDIT"), 1);
  EXPECT_EQ(CountLines(Test.Window.Lines(), u"IDS_ERROR_VALUE_ISSUED"), 1);
}

// In Auto mode a device that comes back after the restart this station gave it is no new
// device: nothing is written and no range moves. It is known by its whole identity: a
// device that holds the serial number but not every other value of its job, each read and
// equal, may be one whose job failed and whose values another device took since. It is
// written anew with values of its own, and the operator is told.
struct ReturningDevice {
  const char* Name;
  std::function<void(FakeDevAccess&)> Arrange;  // the device's records as it comes back
  bool CameBack;
};

class ReturningDevices : public RecordedStation, public ::testing::WithParamInterface<ReturningDevice> {};

TEST_P(ReturningDevices, AreKnownByTheirWholeIdentity) {
  Test.LoadLanguage(
      {"IDS_INFO_IDENTITY_INCOMPLETE=%s of job %s", "IDS_INFO_ALREADY_PROVISIONED=IDS_INFO_ALREADY_PROVISIONED"});
  ASSERT_TRUE(Write());
  const int64_t first = Jobs().front().Id;
  Test.SetFlag(&CIniSettingBase::AutoMode, true);
  Test.Ctx.State.Control.SetArmed(true);
  GetParam().Arrange(Device);
  Test.Window.ClearRecords();
  const size_t writes = Device.WrittenItems().size();

  ASSERT_TRUE(Write());
  const auto lines = Test.Window.LineUpdates();
  const auto count = [&](const std::u16string& text, LineStyle style) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const auto& line) { return line.Text == text && line.Argument == style; });
  };
  const std::u16string incomplete = u"SN0001 of job " + text::FromAscii(std::to_string(first));
  auto guard = Test.Settings.Guard();
  if (GetParam().CameBack) {
    EXPECT_EQ(Device.WrittenItems().size(), writes);
    EXPECT_EQ(count(u"IDS_INFO_ALREADY_PROVISIONED", LINE_SUCCESS), 1);
    EXPECT_EQ(count(incomplete, LINE_NOTE), 0);
    EXPECT_EQ(Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_SUCCESS}));
    EXPECT_EQ(Jobs().size(), 1u);
    EXPECT_EQ(Test.Settings.DS.Current, u"SN0002");
    return;
  }
  EXPECT_EQ(count(u"IDS_INFO_ALREADY_PROVISIONED", LINE_SUCCESS), 0);
  EXPECT_EQ(count(incomplete, LINE_NOTE), 1);
  EXPECT_EQ(Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_SUCCESS}));
  const record::JobRow job = Jobs().front();
  EXPECT_NE(job.Id, first);
  EXPECT_EQ(job.Result, record::JobResult::Pass);
  EXPECT_EQ(job.Values[ItemIndex(ItemId::DS)]->Value, "SN0002");
  EXPECT_EQ(job.Values[ItemIndex(ItemId::WM)]->Value, "001122334456");
  EXPECT_EQ(Device.Record(ITEM_SN), (std::vector<uint8_t>{'S', 'N', '0', '0', '0', '2', 0}));
  EXPECT_EQ(Device.Record(ITEM_WIFI_MAC), (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x56}));
  EXPECT_EQ(Test.Settings.DS.Current, u"SN0003");
}

INSTANTIATE_TEST_SUITE_P(
    RecordedStation, ReturningDevices,
    ::testing::Values(ReturningDevice{"AllValues", [](FakeDevAccess&) {}, true},
                      ReturningDevice{"SerialNumberOnly",
                                      [](FakeDevAccess& device) { device.SetRecord(ITEM_WIFI_MAC, {}); }, false},
                      ReturningDevice{"OneRecordUnreadable",
                                      [](FakeDevAccess& device) { device.FailNextRead(ITEM_WIFI_MAC); }, false},
                      ReturningDevice{"OneRecordDifferent",
                                      [](FakeDevAccess& device) {
                                        device.SetRecord(ITEM_WIFI_MAC, {0x02, 0x00, 0x00, 0x00, 0x00, 0x09});
                                      },
                                      false}),
    [](const ::testing::TestParamInfo<ReturningDevice>& info) { return std::string(info.param.Name); });

// The program died while a device was written, and the device stayed attached: the records
// it holds tell whether that job finished on it.
TEST_F(RecordedStation, ADeviceLeftAttachedAcrossACrashFinishesTheInterruptedJob) {
  Test.SelectInput(ItemId::DS, IDC_SN_BOX, u"SN0100");
  Test.SelectInput(ItemId::WM, IDC_WIFIMAC_BOX, u"001122334477");
  for (const bool holdsAll : {true, false}) {
    SCOPED_TRACE(holdsAll ? "every value" : "some values");
    const std::string serial = holdsAll ? "SN0100" : "SN0200";
    const std::string mac = holdsAll ? "0011223344AA" : "0011223344AB";
    const int64_t died =
        FileJob({{ItemId::DS, serial, ItemSource::Input}, {ItemId::WM, mac, ItemSource::Input}}, std::nullopt);
    Reopen();
    std::vector<uint8_t> serialRecord(serial.begin(), serial.end());
    serialRecord.push_back(0);
    Device.SetRecord(ITEM_SN, serialRecord);
    const std::vector<uint8_t> macRecord{0x00, 0x11, 0x22, 0x33, 0x44, static_cast<uint8_t>(holdsAll ? 0xAA : 0xAB)};
    Device.SetRecord(ITEM_WIFI_MAC, holdsAll ? macRecord : std::vector<uint8_t>{});
    Test.Window.ClearRecords();

    ASSERT_TRUE(Write());
    const record::JobRow job = Jobs().front();
    EXPECT_EQ(job.Id, died) << "no new job";
    EXPECT_EQ(job.Result, record::JobResult::Pass);
    EXPECT_TRUE(job.Recovered);
    EXPECT_EQ(Device.Record(ITEM_WIFI_MAC), macRecord) << "the interrupted job's MAC, never the one in the box";
    EXPECT_EQ(CountLines(Test.Window.Lines(), u"IDS_INFO_ALREADY_PROVISIONED"), holdsAll ? 1 : 0);
  }
}

// Writing an interrupted job's values again uses none of the ranges' values: they stay.
TEST_F(RecordedStation, AResumedJobLeavesTheAutoRangesWhereTheyWere) {
  FileJob({{ItemId::DS, "SN0050", ItemSource::Auto}, {ItemId::WM, "0011223344AA", ItemSource::Auto}}, std::nullopt);
  Reopen();
  Device.SetRecord(ITEM_SN, {'S', 'N', '0', '0', '5', '0', 0});
  Test.SetFlag(&CIniSettingBase::AutoMode, true);
  Test.Ctx.State.Control.SetArmed(true);

  ASSERT_TRUE(Write());
  EXPECT_TRUE(Jobs().front().Recovered);
  EXPECT_EQ(Device.Record(ITEM_WIFI_MAC), (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0xAA}));
  auto guard = Test.Settings.Guard();
  EXPECT_EQ(Test.Settings.DS.Current, u"SN0001");
  EXPECT_EQ(Test.Settings.WM.Current, u"001122334455");
}

// The process died inside a job: the next start marks it interrupted, tells the operator,
// and its values stay issued.
TEST_F(RecordedStation, AJobThatNeverEndedIsInterruptedAtTheNextStartAndItsValuesStayIssued) {
  int64_t job = 0;
  ASSERT_TRUE(Took(Test.Ctx.Record.Get()->BeginWriteJob({{ItemId::DS, "SN0001", ItemSource::Auto}}), job));

  Test.Ctx.Record.Adopt(nullptr);  // the process that ran the job is gone
  {
    auto guard = Test.Settings.Guard();
    Test.Settings.Station = u"test station";  // the same station starts again
  }
  JobContext restarted{Test.Settings, Test.Language, Test.Window};
  restarted.Device = &Device;
  restarted.State.ModuleDir = Test.Dir.WidePath();
  OpenStationRecord(restarted);
  ReportStationRecord(restarted);
  EXPECT_EQ(CountLines(Test.Window.Lines(), u"IDS_INFO_JOB_INTERRUPTED"), 1);

  std::optional<record::IssuedHolder> holder;
  ASSERT_TRUE(Took(restarted.Record.Get()->FindIssued(ItemId::DS, "SN0001"), holder));
  ASSERT_TRUE(holder);
  EXPECT_FALSE(holder->Passed());
}

// A job left without its result is told once, at the first write after the opening that
// found it, whoever opened the record: start-up, or a read job (which tells nothing itself).
// A job of a station renamed since names the station it ran for.
TEST_F(RecordedStation, AnInterruptedJobIsToldOnceAtTheFirstWriteAfterAReadJobFoundIt) {
  Test.LoadLanguage({"IDS_INFO_JOB_INTERRUPTED=job %s", "IDS_INFO_STATION_JOB_INTERRUPTED=job %s of %s"});
  int64_t own = 0, renamed = 0;
  ASSERT_TRUE(Took(Test.Ctx.Record.Get()->BeginWriteJob({{ItemId::DS, "SN0001", ItemSource::Auto}}), own));
  Test.Ctx.Record.Adopt(nullptr);  // the process that ran the job is gone
  {
    auto opened = record::OpenProductionRecord(Test.Dir.File("production.db"), "old name");
    ASSERT_TRUE(opened.Record) << opened.Error;
    ASSERT_TRUE(Took(opened.Record->BeginWriteJob({{ItemId::DS, "SN0002", ItemSource::Auto}}), renamed));
  }
  const std::u16string ownLine = u"job " + text::FromAscii(std::to_string(own));
  const std::u16string renamedLine = u"job " + text::FromAscii(std::to_string(renamed)) + u" of old name";

  ASSERT_TRUE(Test.Ctx.State.Control.TryStart(CJobControl::Kind::Read));
  ASSERT_TRUE(PrepareReadJob(Test.Ctx));
  Test.WaitForJob();
  EXPECT_EQ(CountLines(Test.Window.Lines(), ownLine), 0) << "a read job tells no interrupted job";
  EXPECT_TRUE(Test.Ctx.Record.HasInterrupted());

  Test.Window.ClearRecords();
  ASSERT_TRUE(Write());
  // As the preparation found them, and again after the job emptied the list.
  EXPECT_EQ(CountLines(Test.Window.Lines(), ownLine), 2);
  EXPECT_EQ(CountLines(Test.Window.Lines(), renamedLine), 2);
  const std::string log = Test.LogText();
  EXPECT_NE(log.find("Job " + std::to_string(own) + " was interrupted: its values stay issued."), std::string::npos);
  EXPECT_NE(log.find("Job " + std::to_string(renamed) + " of station old name was interrupted"), std::string::npos);
  EXPECT_FALSE(Test.Ctx.Record.HasInterrupted());

  Test.Window.ClearRecords();
  ASSERT_TRUE(Write());
  EXPECT_EQ(CountLines(Test.Window.Lines(), ownLine), 0) << "told once";
}

// A record whose value index was damaged would call issued values free: the station refuses
// to write, changes nothing on file, and names the command that tells more.
TEST_F(RecordedStation, ADamagedRecordRefusesWritingAndNamesTheCheckToRun) {
  JobTestContext test;
  const std::string path = test.Dir.File("line.db");
  {
    auto opened = record::OpenProductionRecord(path, "test station");
    ASSERT_TRUE(opened.Record) << opened.Error;
    int64_t job = 0;
    ASSERT_TRUE(Took(opened.Record->BeginWriteJob({{ItemId::DS, "SN0001", ItemSource::Auto}}), job));
  }
  DamageIndexEntry(path, "job_values_by_value", "SN0001");
  const std::string bytes = test.Dir.Read("line.db");
  FakeDevAccess device;
  JobContext ctx{test.Settings, test.Language, test.Window};
  ctx.Device = &device;
  ctx.Record.Configure(path, "test station");
  {
    std::lock_guard guard(ctx.State.DeviceLock);
    ctx.State.DeviceCount = 1;
  }
  test.Window.SetControlText(IDC_DEVICE_STATE, u"LOADER");
  test.SelectAuto(ItemId::DS, u"SN0001", 10);

  ASSERT_TRUE(ctx.State.Control.TryStart(CJobControl::Kind::Write));
  EXPECT_FALSE(PrepareWriteJob(ctx));
  EXPECT_THAT(ctx.Record.Problem(),
              ::testing::StartsWith("the production record " + path +
                                    " is damaged (the index job_values_by_value does not match the job_values table (1 "
                                    "entries for 1 rows, with other values)"));
  EXPECT_THAT(ctx.Record.Problem(), ::testing::EndsWith("): run quendrix-record check"));
  EXPECT_TRUE(device.WrittenItems().empty());
  EXPECT_FALSE(ctx.Record.Get());
  // The job the damage hides stays without a result: nothing was marked on a damaged file.
  EXPECT_EQ(test.Dir.Read("line.db"), bytes);
}

}  // namespace
