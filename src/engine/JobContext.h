#pragma once

#include <memory>

#include "engine/JobThread.h"
#include "engine/SharedJobState.h"
#include "log/RunLog.h"  // complete type: the inline constructor may destroy RunLog

class CIniSettingBase;
class CIniLocalLan;
class CDevAccess;
class MainWindowPort;

// Everything the device side works with: the main window's settings record, language
// table, device library, window port, shared state and run log. The main window owns
// one for its whole life; the monitor, job preparation and the jobs receive it.
struct JobContext {
  JobContext(CIniSettingBase& settings, CIniLocalLan& language, MainWindowPort& window)
      : Settings(settings), Language(language), Window(window) {}

  CIniSettingBase& Settings;
  CIniLocalLan& Language;
  MainWindowPort& Window;
  CDevAccess* Device = nullptr;     // set at start-up; null when the library is missing
  std::unique_ptr<CRunLog> RunLog;  // none when LogLevel is 4
  SharedJobState State;
  CJobThread JobThread;  // last: a job still running is joined before the rest goes
};
