/*
 * Builds each test's job context in a fresh folder: the constructor copies the source tree's
 * config.ini there, loads it, opens production.db and starts a run log, reporting failures without
 * stopping construction. The select helpers change the settings under their guard and then the job
 * values in Ctx.State, which a preparation would otherwise fill. The destructor waits for the job
 * thread, so a test cannot end while a job still uses the context.
 */
#include "support/JobTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "items/ItemAdvance.h"
#include "items/ItemTable.h"
#include "log/RunLog.h"
#include "support/TestPaths.h"
#include "text/TextCodec.h"

JobTestContext::JobTestContext() {
  std::filesystem::copy_file(testpaths::SourceDir() + "/config/config.ini", Dir.File("config.ini"));
  if (!Settings.Load(Dir.WidePath() + u"config.ini")) ADD_FAILURE() << "the station's config.ini does not load";
  Ctx.Record.Configure(Dir.File("production.db"), "test station");
  if (!Ctx.Record.Open()) ADD_FAILURE() << "the production record does not open: " << Ctx.Record.Problem();
  Ctx.RunLog = std::make_unique<CRunLog>(Dir.WidePath() + u"run.txt", -1);
}

// A job still running would otherwise outlive the settings, window and folder it uses.
JobTestContext::~JobTestContext() { WaitForJob(); }

void JobTestContext::SelectInput(ItemId id, int box, const std::u16string& text) {
  {
    auto guard = Settings.Guard();
    ItemSetting& item = Settings.Item(id);
    item.Selected = 1;
    item.SourceNumber = static_cast<int32_t>(ItemSource::Input);
  }
  Window.SetControlText(box, text);
  Ctx.State.Values.Selected |= ItemInfoOf(id).Bit;
  Ctx.State.Values.Sources[ItemIndex(id)] = ItemSource::Input;
}

void JobTestContext::SelectAuto(ItemId id, const std::u16string& current, int32_t left) {
  auto guard = Settings.Guard();
  ItemSetting& item = Settings.Item(id);
  item.Selected = 1;
  item.SourceNumber = static_cast<int32_t>(ItemSource::Auto);
  item.Start = current;
  item.Current = current;
  // End where `left` values end, so that the range gives what its count says.
  item.End = RangeValueAt(RangeShapeOf(id, item), current, left - 1).value_or(u"");
  item.Left = left;
  item.CountWhenStored = left;
  item.WarnBelow = 0;  // the small test ranges would warn at every job; the warning has tests of its own
  Ctx.State.Values.Selected |= ItemInfoOf(id).Bit;
  Ctx.State.Values.Sources[ItemIndex(id)] = ItemSource::Auto;
}

void JobTestContext::SetFlag(bool CIniSettingBase::*flag, bool on) {
  auto guard = Settings.Guard();
  Settings.*flag = on;
}

void AttachDevices(JobContext& ctx, uint32_t count, const std::u16string& stateText) {
  std::lock_guard guard(ctx.State.DeviceLock);
  ctx.State.DeviceCount = count;
  ctx.State.DeviceStateText = stateText;
}

void JobTestContext::LoadLanguage(const std::vector<std::string>& lines) {
  std::string file = "[LANG]\r\n";
  for (const std::string& line : lines) file += line + "\r\n";
  Dir.Write("lang.ini", file);
  if (!Language.Load(Dir.WidePath() + u"lang.ini")) ADD_FAILURE() << "the language file does not load";
  Language.GetLocalString(u"LANG:IDS_TEXT_APPNAME");  // makes LANG the section of plain keys
}

void JobTestContext::WaitForJob() {
  Window.WaitServingEvents([this] { return !Ctx.JobThread.IsRunning(); });
}

std::string JobTestContext::LogText() const { return Dir.Read("run.txt"); }

bool JobTestContext::ConfigSaved() const { return std::filesystem::exists(Dir.File("config.ini")); }

void JobTestContext::ForgetConfig() const { std::filesystem::remove(Dir.File("config.ini")); }

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    // At the deadline the condition is asked once more, so one that became true during the last
    // sleep still counts.
    if (std::chrono::steady_clock::now() > end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

int CountLines(const std::vector<std::u16string>& lines, const std::u16string& text) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}
