#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/JobControl.h"
#include "engine/JobValues.h"

// The state that the main window, the device monitor and the jobs share. Flags are
// atomic so that a flag written on one thread is seen by the others at once.
struct SharedJobState {
  std::u16string ModuleDir;  // the executable's folder, ending with "/"
  std::u16string LogDir;

  std::atomic<bool> LibraryReady{false};
  std::atomic<bool> MonitorStop{false};

  // Guards the bus scan and what it found. The monitor sets the count and the state text in
  // one step, so a preparation never sees a new count beside the previous device's state.
  std::mutex DeviceLock;
  uint32_t DeviceCount = 0;        // under DeviceLock
  std::u16string DeviceStateText;  // under DeviceLock: the state line the monitor shows
  int32_t MscMode = 0;             // monitor thread only
  int32_t AdbMode = 0;             // monitor thread only

  std::atomic<bool> NoDevice{true};
  std::atomic<bool> LoaderDownloaded{false};
  std::atomic<bool> LoaderRunning{false};
  CJobControl Control;  // armed, the job's phase, a stop asked, an arrival waiting

  JobValues Values;
  // The last error line since a job began: the production record's detail of a failure.
  // Under its own lock, as the window's thread reports a failed save while a job runs.
  std::mutex LastErrorLock;
  std::u16string LastErrorLine;  // written by preparation, read by the job it starts
};
