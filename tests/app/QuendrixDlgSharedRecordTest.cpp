// The main window on a shared record (one with the line's pool): what the Mode dialog is
// given, the whole line's counters, and the low-range warning from the pool.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>

#include "app/ControlIds.h"
#include "app/DialogControl.h"
#include "app/QuendrixDlgTestStation.h"
#include "port/UiUpdate.h"
#include "support/FakePoolRecord.h"

namespace {

using record::JobResult;

QString Counters(CQuendrixDlg& window) { return FindControlAs<QLabel>(&window, IDC_COUNTERS)->text(); }
QCheckBox* WholeLine(CQuendrixDlg& window) { return FindControlAs<QCheckBox>(&window, IDC_WHOLE_LINE); }

void Trigger(CQuendrixDlg& window, int commandId) {
  QAction* action = window.MenuAction(commandId);
  ASSERT_NE(action, nullptr) << commandId;
  action->trigger();
}

void RecordJob(record::CProductionRecord& record, JobResult result, const std::string& sn) {
  int64_t job = 0;
  ASSERT_TRUE(record.BeginWriteJob({{ItemId::DS, sn, ItemSource::Input}}, job)) << record.LastError();
  ASSERT_TRUE(record.FinishJob(job, result, 10, result == JobResult::Pass ? "" : "Writing SN failed!"));
}

record::PoolRange WifiRange(int64_t left) {
  record::PoolRange range;
  range.Item = ItemId::WM;
  range.Start = "001122330000";
  range.End = "0011223300FF";
  range.Size = 256;
  range.Taken = 256 - left;
  range.Next = left ? "0011223300F0" : "";
  return range;
}

// A station whose window works on a shared record: this station's jobs are "east"'s in a
// file beside it, where a "west" station's jobs are as well.
class SharedRecordStation : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = record::OpenProductionRecord(station.dir.File("line.db"), "east");
    ASSERT_TRUE(opened.Record) << opened.Error;
    auto pooled = std::make_unique<CFakePoolRecord>(std::move(opened.Record));
    pool = pooled.get();
    pool->SetRanges({WifiRange(200)});
    station.adoptedRecord = std::move(pooled);
    ASSERT_TRUE(station.Start());
  }

  CQuendrixDlg& Window() { return *station.window; }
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

  Station station;
  CFakePoolRecord* pool = nullptr;
};

// Read once as the dialog opens; none while the station keeps its own ranges.
TEST_F(SharedRecordStation, TheModeDialogGetsTheLinesPoolOnlyWithSharedRanges) {
  Trigger(Window(), ID_SETTING_MODE);
  ASSERT_EQ(station.modePools.size(), 1u);
  EXPECT_FALSE(station.modePools[0]);

  SetSharedRanges(true);
  const int reads = pool->PoolReads();
  Trigger(Window(), ID_SETTING_MODE);
  EXPECT_EQ(pool->PoolReads(), reads + 1);
  ASSERT_TRUE(station.modePools[1]);
  ASSERT_EQ(station.modePools[1]->Ranges.size(), 1u);
  EXPECT_EQ(station.modePools[1]->Ranges[0].Next, "0011223300F0");
  EXPECT_TRUE(station.modePools[1]->Problem.empty());

  pool->FailPoolReads("the server at db1 cannot be reached");
  Trigger(Window(), ID_SETTING_MODE);
  ASSERT_TRUE(station.modePools[2]);
  EXPECT_TRUE(station.modePools[2]->Ranges.empty());
  EXPECT_EQ(station.modePools[2]->Problem, "the server at db1 cannot be reached");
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
  EXPECT_NE(station.modePools[0]->Problem.find("PostgreSQL server"), std::string::npos) << station.modePools[0]->Problem;
  // A file has one station: no choice of the line's counters.
  EXPECT_TRUE(WholeLine(*station.window)->isHidden());
}

TEST_F(SharedRecordStation, WholeLineShowsEveryStationsCounters) {
  auto west = record::OpenProductionRecord(station.dir.File("line.db"), "west");
  ASSERT_TRUE(west.Record) << west.Error;
  RecordJob(*Window().Context().Record.Get(), JobResult::Pass, "E1");
  RecordJob(*west.Record, JobResult::Pass, "W1");
  RecordJob(*west.Record, JobResult::Fail, "W2");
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

// The amber line takes the pool's values left with shared ranges, one read of the pool per
// showing; the station's own count otherwise.
TEST_F(SharedRecordStation, TheLowRangeWarningCountsThePoolsValuesLeftWithSharedRanges) {
  {
    auto guard = Window().Settings().Guard();
    ItemSetting& wifi = Window().Settings().Item(ItemId::WM);
    wifi.WR = 1;
    wifi.AI = static_cast<int32_t>(ItemSource::Auto);
    wifi.LW = 50;
    wifi.SR = 5000;
  }
  const QString left = station.Text(u"IDS_TEXT_COUNTER_LEFT");
  struct Case {
    bool Shared;
    std::vector<record::PoolRange> Ranges;
    const char* Failure;
    QString Shown;  // empty: no warning
  };
  const Case cases[] = {
      {false, {WifiRange(20)}, "", QString()},
      {true, {WifiRange(200)}, "", QString()},
      {true, {WifiRange(20)}, "", QString(left).replace("%u", "20")},
      {true, {}, "", QString(left).replace("%u", "0")},  // no range set: nothing left
      {true, {WifiRange(20)}, "the server at db1 cannot be reached", QString()},
  };
  for (const Case& c : cases) {
    SetSharedRanges(c.Shared);
    pool->SetRanges(c.Ranges);
    pool->FailPoolReads(c.Failure);
    const int reads = pool->PoolReads();
    EndJob();
    EXPECT_EQ(pool->PoolReads(), reads + (c.Shared ? 1 : 0));
    if (c.Shown.isEmpty()) {
      EXPECT_FALSE(Counters(Window()).contains(left.left(left.indexOf('%')))) << Counters(Window()).toStdString();
    } else {
      EXPECT_TRUE(Counters(Window()).contains(c.Shown)) << Counters(Window()).toStdString();
    }
  }
}

}  // namespace
