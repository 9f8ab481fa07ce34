#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/JobContext.h"
#include "settings/IniLocalLan.h"
#include "settings/IniSettingBase.h"
#include "support/FakeMainWindowPort.h"
#include "support/TempDir.h"

// What the monitor would have found on the bus, for any job context: the number of devices
// and their state line, as a preparation reads them.
void AttachDevices(JobContext& ctx, uint32_t count, const std::u16string& stateText);

// A job context as the main window holds one, over a fake window: the default settings
// loaded from a config.ini in a fresh folder (so that saves land there), the language
// table unloaded (every text is its key) unless a test loads one, and a run log that
// writes every line. The device is the test's to set.
class JobTestContext {
 public:
  JobTestContext();
  ~JobTestContext();

  // Selects an item with its source; Input items get their box text, Auto items their
  // range's current value and count (End where that count ends), with no low-range warning. The job values take the
  // item too, as a preparation would fix it for a job that a test runs directly.
  void SelectInput(ItemId id, int box, const std::u16string& text);
  void SelectAuto(ItemId id, const std::u16string& current, int32_t left);
  // Switches a settings flag under the settings lock.
  void SetFlag(bool CIniSettingBase::*flag, bool on);
  // AttachDevices for this context.
  void Attach(uint32_t count, const std::u16string& stateText) { AttachDevices(Ctx, count, stateText); }

  // Writes a language file holding the given "KEY=text" lines and loads it.
  void LoadLanguage(const std::vector<std::string>& lines);

  // Waits until the job thread has finished its body.
  void WaitForJob();
  std::string LogText() const;
  bool ConfigSaved() const;   // config.ini exists again after ForgetConfig
  void ForgetConfig() const;  // removes config.ini, so that a save shows

  TempDir Dir;
  CIniSettingBase Settings;
  CIniLocalLan Language;
  FakeMainWindowPort Window;
  JobContext Ctx{Settings, Language, Window};
};

// Polls a condition until it holds or a generous limit passes (a stuck test fails
// rather than hangs); answers the condition's last value.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Counts the lines equal to a text.
int CountLines(const std::vector<std::u16string>& lines, const std::u16string& text);
