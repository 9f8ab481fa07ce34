/*
 * Prepares and restarts the crash tests' station: a config.ini with every item Auto, that file
 * loaded into a BusStation, the production record opened and recovered, and one Auto-mode job
 * awaited. WriteCrashStationConfig must run before StartCrashStation, which loads the file it
 * wrote. The caller adopts the returned record before calling WriteArrivingDevice. ReadSavedItems
 * afterwards reads back the item state the jobs saved to the same file.
 */
#include "crash/CrashStation.h"

#include <filesystem>

#include "items/ItemTable.h"
#include "port/UiUpdate.h"
#include "settings/IniSettingBase.h"
#include "support/TestPaths.h"
#include "text/TextCodec.h"

namespace {

// Counts pass and fail posts together, so the wait ends on the first finished job whatever its
// outcome.
int Results(BusStation& station) {
  return station.Test.Window.CountPosts(UI_RESULT, RESULT_SUCCESS) +
         station.Test.Window.CountPosts(UI_RESULT, RESULT_FAIL);
}

}  // namespace

bool WriteCrashStationConfig(const CrashStationFiles& files, int32_t rangeSize) {
  std::error_code failed;
  std::filesystem::copy_file(testpaths::SourceDir() + "/config/config.ini", files.Config,
                             std::filesystem::copy_options::overwrite_existing, failed);
  CIniSettingBase settings;
  // A failed copy stops here too, before Load could read a missing or stale file.
  if (failed || !settings.Load(text::FromUtf8(files.Config))) return false;
  auto guard = settings.Guard();
  for (const ItemInfo& info : ItemTable()) {
    ItemSetting& item = settings.Item(info.Id);
    item.Selected = 1;
    item.SourceNumber = static_cast<int32_t>(ItemSource::Auto);
    // Start and Current begin equal, so a fresh range has no value passed over yet.
    item.Start = item.Current = BusStation::FirstValue(info.Id);
    // Left and CountWhenStored match, so the audit walks exactly the values this range holds.
    item.Left = item.CountWhenStored = rangeSize;
    item.WarnBelow = 0;
  }
  settings.AutoMode = true;
  return settings.Save(u"");
}

std::unique_ptr<record::CProductionRecord> StartCrashStation(BusStation& station, const CrashStationFiles& files,
                                                             const std::string& location, std::string& error) {
  if (!station.Ready()) return error = "the device library does not start", nullptr;
  if (!station.Test.Settings.Load(text::FromUtf8(files.Config))) {
    return error = files.Config + " does not load", nullptr;
  }
  station.ChooseLoader();
  station.Ctx().Clock.PollPause = std::chrono::milliseconds(5);
  station.Ctx().State.Control.SetArmed(true);
  record::OpenResult opened = record::OpenProductionRecord(location, kCrashStationName);
  if (!opened.Record) return error = opened.Error, nullptr;
  // Recovery runs before the record is handed out, since a record that still needs it refuses the
  // jobs' writes.
  if (auto marked = opened.Record->MarkInterruptedJobs(); !marked) return error = marked.error().Message, nullptr;
  return std::move(opened.Record);
}

bool WriteArrivingDevice(BusStation& station) {
  station.StartMonitor();
  // The wait is capped at 60 seconds; WaitForJob then lets the job finish before its single
  // success post is counted.
  if (!WaitUntil([&] { return Results(station) > 0; }, std::chrono::seconds(60))) return false;
  station.Test.WaitForJob();
  return station.Test.Window.CountPosts(UI_RESULT, RESULT_SUCCESS) == 1;
}

bool ReadSavedItems(const CrashStationFiles& files, std::array<ItemSetting, kItemCount>& items) {
  CIniSettingBase settings;
  if (!settings.Load(text::FromUtf8(files.Config))) return false;
  auto guard = settings.Guard();
  for (const ItemInfo& info : ItemTable()) items[ItemIndex(info.Id)] = settings.Item(info.Id);
  return true;
}
