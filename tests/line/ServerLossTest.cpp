// A station whose line server goes away in the middle of a job and comes back: the real
// device library on a simulated bus, the real engine and a real PostgreSQL server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/ItemTexts.h"
#include "port/UiUpdate.h"
#include "record/ProductionRecord.h"
#include "support/PostgresCluster.h"
#include "support/RecordResults.h"
#include "support/bus/BusStation.h"
#include "text/TextCodec.h"

namespace {

using Mode = BusStation::Mode;

bool HasLineStartingWith(const std::vector<std::u16string>& lines, const std::u16string& head) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::u16string& line) { return line.rfind(head, 0) == 0; });
}

// The start of a language text up to its first argument.
std::u16string Head(const std::u16string& text) { return text.substr(0, text.find(u'%')); }

TEST(ServerLoss, WritingIsRefusedWhileTheServerIsAwayAndNothingIsIssuedTwiceAfterItComesBack) {
  CPostgresCluster cluster;
  ASSERT_EQ(cluster.Error(), "");
  ASSERT_TRUE(cluster.CreateDatabase("line")) << cluster.Error();
  const std::string uri = cluster.Uri("line");
  {
    record::OpenResult line = record::OpenProductionRecord(uri, "engineer");
    ASSERT_TRUE(line.Record) << line.Error;
    ASSERT_TRUE(Ok(line.Record->SetPoolRange(ItemId::WM, "0C1122000000", "0C11220000FF")));
  }

  BusStation station;
  ASSERT_TRUE(station.Ready());
  station.Select({ItemId::WM});
  station.ChooseLoader();
  station.SetFlag(&CIniSettingBase::SharedRanges, true);
  record::OpenResult opened = record::OpenProductionRecord(uri, "station 1");
  ASSERT_TRUE(opened.Record) << opened.Error;
  std::vector<record::JobRow> none;
  ASSERT_TRUE(Took(opened.Record->MarkInterruptedJobs(), none));
  station.Ctx().Record.Adopt(std::move(opened.Record));
  station.StartMonitor();
  const int first = station.AttachAndWait(Mode::Maskrom);
  ASSERT_NE(first, 0);

  // The server stops once the device holds its value and before the job's result is
  // recorded: the job cannot end as a pass.
  const std::u16string written = station.Text(ItemTextsOf(ItemId::WM).WritePass);
  station.Test.Window.OnPost([&](int kind, std::intptr_t) {
    if (kind == UI_LIST && station.Lines().back() == written) cluster.Stop();
  });
  EXPECT_TRUE(station.PressWrite());
  station.Test.Window.OnPost(nullptr);
  EXPECT_EQ(station.Test.Window.Results(), std::vector<std::intptr_t>{RESULT_FAIL});
  const std::vector<uint8_t> firstMac = *station.Record(first, ITEM_WIFI_MAC);
  EXPECT_EQ(firstMac, (std::vector<uint8_t>{0x0C, 0x11, 0x22, 0x00, 0x00, 0x00}));

  // While it is away, writing is refused with a line and the lamp, never a message box.
  EXPECT_FALSE(station.PressWrite());
  EXPECT_EQ(station.Test.Window.Results(), std::vector<std::intptr_t>{RESULT_FAIL});
  EXPECT_TRUE(HasLineStartingWith(station.Lines(), Head(station.Text(u"IDS_ERROR_RECORD_OPEN"))));
  EXPECT_TRUE(station.Test.Window.MessageBoxes().empty());

  // Back: the job whose result was lost is reported interrupted, and its value stays
  // issued to it: the device is written with the next value, and so is the next device.
  ASSERT_TRUE(cluster.Start()) << cluster.Error();
  EXPECT_TRUE(station.PressWrite());
  EXPECT_EQ(station.Test.Window.Results(), std::vector<std::intptr_t>{RESULT_SUCCESS});
  EXPECT_TRUE(HasLineStartingWith(station.Lines(), Head(station.Text(u"IDS_INFO_JOB_INTERRUPTED"))));
  EXPECT_EQ(*station.Record(first, ITEM_WIFI_MAC), (std::vector<uint8_t>{0x0C, 0x11, 0x22, 0x00, 0x00, 0x01}));
  ASSERT_TRUE(station.Detach(first));
  ASSERT_TRUE(station.WaitForState(u"IDS_INFO_DEVICE_ON"));
  const int second = station.AttachAndWait(Mode::Maskrom);
  EXPECT_TRUE(station.PressWrite());
  EXPECT_EQ(station.Test.Window.Results(), std::vector<std::intptr_t>{RESULT_SUCCESS});
  EXPECT_EQ(*station.Record(second, ITEM_WIFI_MAC), (std::vector<uint8_t>{0x0C, 0x11, 0x22, 0x00, 0x00, 0x02}));
  EXPECT_EQ(cluster.Query("line",
                          "SELECT string_agg(j.result || ' ' || v.value, ', ' ORDER BY j.id) "
                          "FROM jobs j JOIN job_values v ON v.job = j.id"),
            "interrupted 0C1122000000, pass 0C1122000001, pass 0C1122000002");
  EXPECT_EQ(cluster.Query("line",
                          "SELECT count(*) FROM (SELECT v.value FROM job_values v JOIN jobs j ON j.id = v.job "
                          "WHERE j.result IN ('pass', 'interrupted') GROUP BY v.value HAVING count(*) > 1) t"),
            "0");
}

}  // namespace
