/*
 * Tests the report sender that StartReports creates from the report settings. Each test points the
 * endpoint at a loopback HTTP receiver, runs one passing write job and then checks three things:
 * the request the receiver got, the backlog counts posted to the window, and the lines and log
 * text the station wrote. A bad key or token, or reports turned off, leaves Ctx.Reports empty. The
 * settings must be set before StartReports is called.
 */
#include <gtest/gtest.h>

#include "engine/ReportStation.h"
#include "engine/StartUp.h"
#include "engine/WriteJob.h"
#include "port/UiUpdate.h"
#include "support/FakeDevAccess.h"
#include "support/JobTestContext.h"
#include "support/LoopbackHttpServer.h"
#include "text/TextCodec.h"

namespace {

using Answer = CLoopbackHttpServer::Answer;

// A station whose next write job passes with a serial number, reporting to a receiver of
// the test's own.
class ReportStation : public ::testing::Test {
 protected:
  // The job has one Auto serial number, and the fake device is the station's device, so
  // RunWriteJob writes SN0001 to it.
  ReportStation() {
    Test.Ctx.State.ModuleDir = Test.Dir.WidePath();
    Test.Ctx.Device = &Device;
    Test.SelectAuto(ItemId::DS, u"SN0001", 10);
    Test.Ctx.State.Values.Items = {u"SN0001", u"", u"", u"", u""};
  }
  // The destructor body runs before any member is destroyed, so ShutDown stops the reports while
  // the receiver and the fake device still exist. It also runs after a test that has already
  // called ShutDown, so a second call must be harmless.
  ~ReportStation() override { ShutDown(Test.Ctx, nullptr); }

  // Takes the settings guard because the station's own threads read these keys too.
  void SetReportKeys(const std::string& endpoint, const std::string& tokenFile, const std::string& enabled) {
    auto guard = Test.Settings.Guard();
    Test.Settings.ReportEndpoint = text::FromUtf8(endpoint);
    Test.Settings.ReportTokenFile = text::FromUtf8(tokenFile);
    Test.Settings.ReportEnabled = text::FromUtf8(enabled);
  }

  // Arms the control and claims a write start before running the job. The return value of TryStart
  // is ignored, so a test relies only on what RunWriteJob returns.
  bool RunPassingJob() {
    Test.Ctx.State.Control.SetArmed(true);
    (void)Test.Ctx.State.Control.TryStart(CJobControl::Kind::Write);
    return RunWriteJob(Test.Ctx);
  }

  // True once the window has received a UI_REPORTS post for exactly this backlog of waiting and
  // failed reports, and false if WaitUntil gives up first.
  bool Posted(int64_t waiting, int64_t failed) {
    return WaitUntil([&] { return Test.Window.CountPosts(UI_REPORTS, ReportBacklogArgument(waiting, failed)) > 0; });
  }

  JobTestContext Test;
  FakeDevAccess Device;
  CLoopbackHttpServer Receiver;
};

}  // namespace

TEST_F(ReportStation, APassIsReportedAtOnceAndTheBacklogShowsEmpty) {
  SetReportKeys(Receiver.Url(), "", "1");
  StartReports(Test.Ctx);
  ASSERT_TRUE(Test.Ctx.Reports);
  ASSERT_TRUE(RunPassingJob());
  // Waits up to 20 seconds for a single request. The body is then searched for the station name
  // and for the serial number as an item and value pair.
  const auto requests = Receiver.WaitForRequests(1, std::chrono::seconds(20));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].Body.find(R"("station":"test station")"), std::string::npos) << requests[0].Body;
  EXPECT_NE(requests[0].Body.find(R"({"item":"sn","value":"SN0001")"), std::string::npos) << requests[0].Body;
  EXPECT_TRUE(Posted(0, 0));
  // Shutting down clears Ctx.Reports, and the destructor's later ShutDown call finds nothing left
  // to stop.
  ShutDown(Test.Ctx, nullptr);
  EXPECT_FALSE(Test.Ctx.Reports);
}

TEST_F(ReportStation, AReceiverThatIsDownIsToldOnceWhileTheReportWaits) {
  // Retry-After holds the next try beyond the test: only a wake can start a round.
  Receiver.Script({{503, "maintenance", "600", {}}});
  SetReportKeys(Receiver.Url(), "", "1");
  StartReports(Test.Ctx);
  ASSERT_TRUE(RunPassingJob());
  // The 503 leaves the report waiting, so the backlog reads one waiting and none failed.
  EXPECT_TRUE(Posted(1, 0));
  Test.Ctx.Reports->Wake();  // not due yet: the same backlog, no second line
  // Waking before the next try is due still posts the same backlog a second time. It sends no
  // request and adds no warning line, as the single-line and single-request checks below show.
  EXPECT_TRUE(WaitUntil([&] { return Test.Window.CountPosts(UI_REPORTS, ReportBacklogArgument(1, 0)) >= 2; }));
  EXPECT_EQ(CountLines(Test.Window.Lines(), u"IDS_WARN_REPORT_NOT_SENT"), 1);
  EXPECT_NE(Test.LogText().find("HTTP 503: maintenance"), std::string::npos);
  EXPECT_EQ(Receiver.Requests().size(), 1u);
}

TEST_F(ReportStation, AReportTheReceiverRefusesIsToldAndCountedAsFailed) {
  Receiver.Script({{400, "bad document", "", {}}});
  SetReportKeys(Receiver.Url(), "", "1");
  StartReports(Test.Ctx);
  ASSERT_TRUE(RunPassingJob());
  // A 400 counts the report as failed rather than waiting, with one refusal line and the
  // receiver's text in the log.
  EXPECT_TRUE(Posted(0, 1));
  EXPECT_EQ(CountLines(Test.Window.Lines(), u"IDS_ERROR_REPORT_REFUSED"), 1);
  EXPECT_NE(Test.LogText().find("HTTP 400: bad document"), std::string::npos);
}

TEST_F(ReportStation, AWrongKeyOrAnUnreadableTokenTurnsReportsOffAndSaysSo) {
  Test.Dir.Write("empty.token", "\n");
  struct Case {
    std::string Endpoint, TokenFile, Enabled;
    bool Told;
  };
  // A scheme other than http or https, a token file that is missing, and a token file that holds
  // only a newline each turn reports off with one line. Enabled set to "0" turns them off
  // silently.
  const Case cases[] = {
      {"ftp://mes/units", "", "1", true},
      {"https://127.0.0.1:1/units", "missing.token", "1", true},
      {"https://127.0.0.1:1/units", "empty.token", "1", true},
      {Receiver.Url(), "", "0", false},
  };
  for (const Case& c : cases) {
    // Counts from the lines already shown, so each case is judged only by what its own
    // StartReports adds.
    const int before = CountLines(Test.Window.Lines(), u"IDS_ERROR_REPORTS_OFF");
    SetReportKeys(c.Endpoint, c.TokenFile, c.Enabled);
    StartReports(Test.Ctx);
    EXPECT_FALSE(Test.Ctx.Reports) << c.Endpoint << " " << c.TokenFile;
    EXPECT_EQ(CountLines(Test.Window.Lines(), u"IDS_ERROR_REPORTS_OFF") - before, c.Told ? 1 : 0) << c.TokenFile;
  }
}
