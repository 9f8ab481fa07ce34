// The main window on a shared record (one with the line's pool) on a real server: what the
// Mode dialog is given, the whole line's counters, and the low-range warning from the pool.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>

#include "app/ControlIds.h"
#include "app/DialogControl.h"
#include "app/LineServer.h"
#include "app/QuendrixDlgTestStation.h"
#include "port/UiUpdate.h"
#include "support/RecordResults.h"

namespace {

using record::JobResult;
using record::ValueNote;

QString Counters(CQuendrixDlg& window) { return FindControlAs<QLabel>(&window, IDC_COUNTERS)->text(); }
QCheckBox* WholeLine(CQuendrixDlg& window) { return FindControlAs<QCheckBox>(&window, IDC_WHOLE_LINE); }

void Trigger(CQuendrixDlg& window, int commandId) {
  QAction* action = window.MenuAction(commandId);
  ASSERT_NE(action, nullptr) << commandId;
  action->trigger();
}

void RecordJob(record::CProductionRecord& record, JobResult result, const std::string& sn) {
  int64_t job = 0;
  ASSERT_TRUE(Took(record.BeginWriteJob({{ItemId::DS, sn, ItemSource::Input}}), job));
  ASSERT_TRUE(Ok(record.FinishJob(job, result, 10, result == JobResult::Pass ? "" : "Writing SN failed!")));
}

// The line's Wi-Fi MAC range: 64 values.
const std::string kWifiStart = "001122330000";
const std::string kWifiEnd = "00112233003F";
constexpr int64_t kWifiValues = 64;

// A station "east" whose window opens the line's record on a server, as config.ini names
// it; a "west" station shares the record and its pool.
class SharedRecordStation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LineServer::Start(); }
  static void TearDownTestSuite() { LineServer::Stop(); }

  void SetUp() override {
    const std::string uri = LineServer::FreshDatabase();
    ASSERT_FALSE(uri.empty());
    auto opened = record::OpenProductionRecord(uri, "west");
    ASSERT_TRUE(opened.Record) << opened.Error;
    west = std::move(opened.Record);
    station.config += "\r\n[Production]\r\nDatabase=" + uri + "\r\nStation=east\r\n";
    ASSERT_TRUE(station.Start());
    ASSERT_TRUE(Window().Context().Record.Get()) << "the window did not open the line's record";
  }
  // Other suites need the server running again, whatever this test left.
  void TearDown() override {
    if (serverStopped_) {
      EXPECT_TRUE(LineServer::Cluster().Start()) << LineServer::Cluster().Error();
    }
  }

  CQuendrixDlg& Window() { return *station.window; }
  record::CProductionRecord& EastRecord() { return *Window().Context().Record.Get(); }
  void SetSharedRanges(bool on) {
    auto guard = Window().Settings().Guard();
    Window().Settings().SharedRanges = on;
  }
  // The window shows the counters anew, as at a job's end.
  void EndJob() {
    Window().Port().PostUiUpdate(UI_JOB_DONE, 0);
    ServePosted();
  }
  QString Line(const char16_t* key, const QString& figure) { return station.Text(key).replace("%s", figure); }

  void SetWifiRange() { ASSERT_TRUE(Ok(west->SetPoolRange(ItemId::WM, kWifiStart, kWifiEnd))); }
  // West writes `count` devices with Wi-Fi MACs from the pool: they are used for good.
  void UseWifiValues(int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
      std::vector<record::PoolValue> taken;
      ASSERT_TRUE(Took(west->TakeFromPool({ItemId::WM}), taken));
      int64_t job = 0;
      ASSERT_TRUE(
          Took(west->BeginWriteJob({{ItemId::WM, taken[0].Value, ItemSource::Auto, ValueNote::None, true}}), job));
      ASSERT_TRUE(Ok(west->MarkWritten(job, ItemId::WM)));
      ASSERT_TRUE(Ok(west->FinishJob(job, JobResult::Pass, 10, "")));
    }
  }
  // The line's record cannot be reached until the server starts again.
  void StopServer() {
    ASSERT_TRUE(LineServer::Cluster().Stop()) << LineServer::Cluster().Error();
    serverStopped_ = true;
  }
  void StartServer() {
    ASSERT_TRUE(LineServer::Cluster().Start()) << LineServer::Cluster().Error();
    serverStopped_ = false;
  }

  Station station;
  std::unique_ptr<record::CProductionRecord> west;

 private:
  bool serverStopped_ = false;
};

// The pool as it stands when the dialog opens; none while the station keeps its own ranges.
// A server gone shows why in the dialog; once it is back the pool is read again.
TEST_F(SharedRecordStation, TheModeDialogGetsTheLinesPoolOnlyWithSharedRanges) {
  SetWifiRange();
  UseWifiValues(3);
  Trigger(Window(), ID_SETTING_MODE);
  ASSERT_EQ(station.modePools.size(), 1u);
  EXPECT_FALSE(station.modePools[0]);

  SetSharedRanges(true);
  Trigger(Window(), ID_SETTING_MODE);
  ASSERT_TRUE(station.modePools[1]);
  ASSERT_EQ(station.modePools[1]->Ranges.size(), 1u);
  EXPECT_EQ(station.modePools[1]->Ranges[0].Next, "001122330003");
  EXPECT_EQ(station.modePools[1]->Ranges[0].Left(), kWifiValues - 3);
  EXPECT_TRUE(station.modePools[1]->Problem.empty());

  StopServer();
  Trigger(Window(), ID_SETTING_MODE);
  ASSERT_TRUE(station.modePools[2]);
  EXPECT_TRUE(station.modePools[2]->Ranges.empty());
  EXPECT_FALSE(station.modePools[2]->Problem.empty());
  // The record's own words for the failed read: the server lost, or being reached again.
  EXPECT_NE(station.modePools[2]->Problem.find("production record server"), std::string::npos)
      << station.modePools[2]->Problem;

  StartServer();
  UseWifiValues(1);
  Trigger(Window(), ID_SETTING_MODE);
  ASSERT_TRUE(station.modePools[3]);
  EXPECT_TRUE(station.modePools[3]->Problem.empty()) << station.modePools[3]->Problem;
  ASSERT_EQ(station.modePools[3]->Ranges.size(), 1u);
  EXPECT_EQ(station.modePools[3]->Ranges[0].Next, "001122330004");
}

TEST(QuendrixDlgSharedRanges, OnAFileRecordTheModeDialogSaysWhyThereIsNoPool) {
  Station station;
  ASSERT_TRUE(station.Start());
  {
    auto guard = station.window->Settings().Guard();
    station.window->Settings().SharedRanges = true;
  }
  Trigger(*station.window, ID_SETTING_MODE);
  ASSERT_EQ(station.modePools.size(), 1u);
  ASSERT_TRUE(station.modePools[0]);
  EXPECT_TRUE(station.modePools[0]->Ranges.empty());
  EXPECT_NE(station.modePools[0]->Problem.find("PostgreSQL server"), std::string::npos)
      << station.modePools[0]->Problem;
  // A file has one station: no choice of the line's counters.
  EXPECT_TRUE(WholeLine(*station.window)->isHidden());
}

TEST_F(SharedRecordStation, WholeLineShowsEveryStationsCounters) {
  RecordJob(EastRecord(), JobResult::Pass, "E1");
  RecordJob(*west, JobResult::Pass, "W1");
  RecordJob(*west, JobResult::Fail, "W2");
  EndJob();
  EXPECT_FALSE(WholeLine(Window())->isHidden());
  EXPECT_FALSE(WholeLine(Window())->isChecked());
  const auto expected = [&](int passed, int failed, int total) {
    return Line(u"IDS_TEXT_COUNTER_PASSED", QString::number(passed)) + '\n' +
           Line(u"IDS_TEXT_COUNTER_FAILED", QString::number(failed)) + '\n' +
           Line(u"IDS_TEXT_COUNTER_TOTAL", QString::number(total));
  };
  EXPECT_EQ(Counters(Window()), expected(1, 0, 1));
  WholeLine(Window())->click();
  EXPECT_EQ(Counters(Window()), expected(2, 1, 3));
  EndJob();
  EXPECT_EQ(Counters(Window()), expected(2, 1, 3));
  WholeLine(Window())->click();
  EXPECT_EQ(Counters(Window()), expected(1, 0, 1));
}

// The window's "Whole line" box fits between the Write button and the counters.
TEST_F(SharedRecordStation, TheWholeLineBoxStandsClearOfItsNeighbours) {
  const QRect box = WholeLine(Window())->geometry();
  for (int neighbour : {IDC_WRITE, IDC_COUNTERS, IDC_RESULT, IDC_LOADER_BOX, IDC_LAMP}) {
    EXPECT_FALSE(box.intersects(FindControl(&Window(), neighbour)->geometry())) << neighbour;
  }
  EXPECT_GE(box.width(), WholeLine(Window())->sizeHint().width());
}

// The amber line takes the pool's values left with shared ranges, the station's own count
// otherwise. The pool only ever loses values, so the cases run in that order.
TEST_F(SharedRecordStation, TheLowRangeWarningCountsThePoolsValuesLeftWithSharedRanges) {
  {
    auto guard = Window().Settings().Guard();
    ItemSetting& wifi = Window().Settings().Item(ItemId::WM);
    wifi.Selected = 1;
    wifi.SourceNumber = static_cast<int32_t>(ItemSource::Auto);
    wifi.WarnBelow = 10;
    wifi.Current = u"001122000000";
    wifi.End = u"001122FFFFFF";
    wifi.Left = 5000;
  }
  const QString left = station.Text(u"IDS_TEXT_COUNTER_LEFT");
  enum class Pool { NoRange, Full, Low, ServerGone };
  struct Case {
    bool Shared;
    Pool State;
    QString Shown;  // empty: no warning
  };
  constexpr int64_t kLowLeft = 6;
  const Case cases[] = {
      {true, Pool::NoRange, QString(left).replace("%u", "0")},  // no range set: nothing left
      {true, Pool::Full, QString()},
      {true, Pool::Low, QString(left).replace("%u", QString::number(kLowLeft))},
      {false, Pool::Low, QString()},
      {true, Pool::ServerGone, QString()},  // the next job that takes says why
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.State));
    SetSharedRanges(c.Shared);
    if (c.State == Pool::Full) SetWifiRange();
    if (c.State == Pool::Low && c.Shared) UseWifiValues(kWifiValues - kLowLeft);
    if (c.State == Pool::ServerGone) StopServer();
    EndJob();
    if (c.Shown.isEmpty()) {
      EXPECT_FALSE(Counters(Window()).contains(left.left(left.indexOf('%')))) << Counters(Window()).toStdString();
    } else {
      EXPECT_TRUE(Counters(Window()).contains(c.Shown)) << Counters(Window()).toStdString();
    }
  }
}

}  // namespace
