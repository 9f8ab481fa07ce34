#include <gtest/gtest.h>

#include "engine/LabelStation.h"
#include "engine/StartUp.h"
#include "engine/WriteJob.h"
#include "port/UiUpdate.h"
#include "support/FakeDevAccess.h"
#include "support/JobTestContext.h"
#include "support/LoopbackPrinter.h"
#include "text/TextCodec.h"

namespace {

using Behaviour = CLoopbackPrinter::Behaviour;

constexpr char kTemplate[] = "^XA^FD{sn}|{wifi_mac:colons}|{imei}|{station}^FS^XZ";

// A station whose next write job passes with a serial number, a Wi-Fi MAC and an IMEI, its
// label template beside config.ini.
class LabelStation : public ::testing::Test {
 protected:
  LabelStation() {
    Test.Ctx.State.ModuleDir = Test.Dir.WidePath();
    Test.Ctx.Device = &Device;
    Test.SelectAuto(ItemId::DS, u"SN0001", 10);
    Test.SelectAuto(ItemId::WM, u"001122334455", 10);
    Test.SelectAuto(ItemId::IM, u"490154203237518", 10);
    Test.Ctx.State.Values.Items = {u"SN0001", u"001122334455", u"", u"", u"490154203237518"};
    Test.Dir.Write("unit.zpl", kTemplate);
  }
  ~LabelStation() override { ShutDown(Test.Ctx, nullptr); }

  void SetLabelKeys(const std::string& printer, const std::string& templateFile, const std::string& enabled) {
    auto guard = Test.Settings.Guard();
    Test.Settings.LabelPrinter = text::FromUtf8(printer);
    Test.Settings.LabelTemplate = text::FromUtf8(templateFile);
    Test.Settings.LabelEnabled = text::FromUtf8(enabled);
  }

  bool RunPassingJob() {
    Test.Ctx.State.Control.SetArmed(true);
    (void)Test.Ctx.State.Control.TryStart(CJobControl::Kind::Write);
    return RunWriteJob(Test.Ctx);
  }

  JobTestContext Test;
  FakeDevAccess Device;
};

}  // namespace

TEST_F(LabelStation, APassPrintsItsLabelWithTheValuesTheJobWrote) {
  CLoopbackPrinter printer(Behaviour::Ready);
  SetLabelKeys(printer.Uri(), "unit.zpl", "1");
  StartLabels(Test.Ctx);
  ASSERT_TRUE(Test.Ctx.Labels);
  ASSERT_TRUE(RunPassingJob());
  EXPECT_EQ(printer.WaitForConnections(1, std::chrono::seconds(30)),
            std::vector<std::string>{"^XA^FDSN0001|00:11:22:33:44:55|490154203237518|test station^FS^XZ"});
  EXPECT_TRUE(WaitUntil([&] { return Test.Window.CountPosts(UI_LABELS, 0) >= 2; }));
  ShutDown(Test.Ctx, nullptr);
  EXPECT_FALSE(Test.Ctx.Labels);
}

TEST_F(LabelStation, APrinterOutOfPaperLeavesThePassStandingAndWarnsOnce) {
  CLoopbackPrinter printer(Behaviour::PaperOut);
  SetLabelKeys(printer.Uri(), "unit.zpl", "1");
  StartLabels(Test.Ctx);
  ASSERT_TRUE(RunPassingJob());
  EXPECT_EQ(Test.Window.Results(), (std::vector<std::intptr_t>{RESULT_SUCCESS}));
  EXPECT_TRUE(WaitUntil([&] { return Test.Window.CountPosts(UI_LABELS, 1) >= 1; }));
  Test.Ctx.Labels->Wake();  // another round with the same answer
  EXPECT_TRUE(WaitUntil([&] { return Test.Window.CountPosts(UI_LABELS, 1) >= 2; }));
  EXPECT_EQ(CountLines(Test.Window.Lines(), u"IDS_WARN_LABEL_NOT_PRINTED"), 1);
  EXPECT_NE(Test.LogText().find("is out of paper"), std::string::npos);
}

TEST_F(LabelStation, AWrongKeyOrTemplateTurnsLabelsOffAndSaysSo) {
  struct Case {
    const char* Printer;
    const char* Template;
    const char* Enabled;
    bool Told;
  };
  const Case cases[] = {
      {"lp0", "unit.zpl", "1", true},
      {"zpl://127.0.0.1:9100", "missing.zpl", "1", true},
      {"zpl://127.0.0.1:9100", "unit.zpl", "0", false},
  };
  for (const Case& c : cases) {
    const int before = CountLines(Test.Window.Lines(), u"IDS_ERROR_LABELS_OFF");
    SetLabelKeys(c.Printer, c.Template, c.Enabled);
    StartLabels(Test.Ctx);
    EXPECT_FALSE(Test.Ctx.Labels) << c.Printer;
    EXPECT_EQ(CountLines(Test.Window.Lines(), u"IDS_ERROR_LABELS_OFF") - before, c.Told ? 1 : 0) << c.Template;
  }
}
