// A station killed (SIGKILL) right after a device passed, before its label could print: the
// label waits in the record as pending, prints when the station starts again, and a later
// start prints it no more.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "crash/CrashStation.h"
#include "engine/LabelStation.h"
#include "port/UiUpdate.h"
#include "support/LoopbackPrinter.h"
#include "support/TempDir.h"
#include "text/TextCodec.h"

namespace {

constexpr int kBroken = 3;

class LabelCrash : public ::testing::Test {
 protected:
  LabelCrash() {
    files_ = {dir_.File("bus/"), dir_.File("config.ini")};
    std::filesystem::create_directories(files_.Bus);
    std::filesystem::create_directories(dir_.File("tmp"));
    dir_.Write("unit.zpl", "^XA^FD{sn}|{job}^FS^XZ");
    devsim::CBusControl bus{devsim::CBusStore(files_.Bus)};
    attached_ = bus.Attach(devsim::DeviceMode::Maskrom).has_value();
  }

  // The station process: writes the device with labels on, then dies before any sender runs.
  [[noreturn]] void PassAndDie() {
    setenv("TMPDIR", dir_.File("tmp").c_str(), 1);  // the parent removes what it leaves
    BusStation station(files_.Bus);
    std::string error;
    auto record = StartCrashStation(station, files_, Location(), error);
    if (!record) {
      std::fprintf(stderr, "the station does not start: %s\n", error.c_str());
      ::_exit(kBroken);
    }
    station.Ctx().Record.Adopt(std::move(record));
    station.Ctx().Record.PrintLabels(true);
    if (!WriteArrivingDevice(station)) ::_exit(kBroken);
    ::kill(::getpid(), SIGKILL);
    ::_exit(kBroken);
  }

  // A start of the station with its label sender on `printer`; waits for the sender's
  // first round to end with nothing pending.
  void StartPrinting(BusStation& station, const CLoopbackPrinter& printer) {
    std::string error;
    auto record = StartCrashStation(station, files_, Location(), error);
    ASSERT_TRUE(record) << error;
    station.Ctx().Record.Adopt(std::move(record));
    {
      auto guard = station.Test.Settings.Guard();
      station.Test.Settings.LabelEnabled = u"1";
      station.Test.Settings.LabelPrinter = text::FromUtf8(printer.Uri());
      station.Test.Settings.LabelTemplate = text::FromUtf8(dir_.File("unit.zpl"));
    }
    StartLabels(station.Ctx());
    ASSERT_TRUE(station.Ctx().Labels);
    EXPECT_TRUE(WaitUntil([&] { return station.Test.Window.CountPosts(UI_LABELS, 0) > 0; }));
    StopLabels(station.Ctx());
  }

  std::string Location() const { return dir_.File("production.db"); }

  TempDir dir_;
  CrashStationFiles files_;
  bool attached_ = false;
};

}  // namespace

TEST_F(LabelCrash, ALabelPendingAtAKillPrintsOnceAfterTheRestart) {
  ASSERT_TRUE(attached_);
  ASSERT_TRUE(WriteCrashStationConfig(files_));
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) PassAndDie();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the station ended with " << status;

  CLoopbackPrinter printer(CLoopbackPrinter::Behaviour::Ready);
  {
    BusStation restarted(files_.Bus);
    StartPrinting(restarted, printer);
  }
  const std::string sn = text::ToUtf8(BusStation::FirstValue(ItemId::DS));
  EXPECT_EQ(printer.Labels(), std::vector<std::string>{"^XA^FD" + sn + "|1^FS^XZ"});
  {
    BusStation again(files_.Bus);
    StartPrinting(again, printer);
  }
  EXPECT_EQ(printer.Labels().size(), 1u);
}
