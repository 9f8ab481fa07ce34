#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/JobThread.h"
#include "engine/SharedJobState.h"
#include "engine/StationAudit.h"
#include "engine/StationRecord.h"
#include "label/LabelSender.h"    // complete type: the inline constructor may destroy Labels
#include "log/RunLog.h"           // complete type: the inline constructor may destroy RunLog
#include "report/ReportSender.h"  // and Reports

class CIniSettingBase;
class CIniLocalLan;
class CDevAccess;
class MainWindowPort;

// Time as the device side sees it. Tests replace it to drive the restart wait, the
// elapsed time and the monitor's pause without waiting for real.
struct JobClock {
  std::function<std::chrono::steady_clock::time_point()> Now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> Sleep = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
  std::chrono::milliseconds PollPause{200};  // between two scans of the bus
};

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
  JobClock Clock;
  // Whether an engineer's say lets the operator be asked to write a value issued to another
  // job; when it says no, the question is not asked and counts as No. The window sets it
  // from the station's engineer lock; a station without one, and the device side's own
  // tests, may always ask. Called on the job thread.
  std::function<bool()> MayOverride = [] { return true; };
  // Who acts at the station now, for its audit trail (see RecordAuditEvent): the window
  // names the engineer its lock has unlocked; and the operator signed in. Called on
  // the window's thread and the job thread.
  std::function<AuditWho()> Who = [] { return AuditWho(); };
  // Who works the station, as the window's operator sign-in tells it. A station without a
  // sign-in, and the device side's own tests, have nobody.
  struct OperatorHooks {
    // The operator signed in now (UTF-8), empty for nobody; asked while a job is prepared.
    std::function<std::string()> Current = [] { return std::string(); };
    // Bracket every job that starts (preparing thread, then the job thread): a running job
    // is never signed out for idleness.
    std::function<void()> JobStarted = [] {};
    std::function<void()> JobEnded = [] {};
  };
  OperatorHooks Operator;
  CStationRecord Record;
  // Prints the labels of passed units (see StartLabels); none while labels are off.
  std::unique_ptr<label::CLabelSender> Labels;
  // Reports finished write jobs to the factory's systems (see StartReports); none while
  // reports are off.
  std::unique_ptr<report::CReportSender> Reports;
  CJobThread JobThread;  // last: a job still running is joined before the rest goes
};
