#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct JobContext;

// Polls the bus every 200 ms for the program's life: shows the attached device's state,
// tells the window when the number of devices changes, and in Auto mode starts the
// write of each arriving device.
class CDeviceMonitor {
 public:
  explicit CDeviceMonitor(JobContext& ctx);
  ~CDeviceMonitor();
  CDeviceMonitor(const CDeviceMonitor&) = delete;
  CDeviceMonitor& operator=(const CDeviceMonitor&) = delete;

  void Start();
  // Ends the polling and waits for it, serving the window's events meanwhile (the
  // monitor may be inside a call into the window). Call on the window's thread.
  void Stop();

 private:
  void MonitorDevices();
  // One cycle: scan, show the state, react to a change. Monitor thread.
  void Poll();
  // Scans and keeps the count and the state text in the job state, both under the device
  // lock; true when the number of devices changed.
  bool ScanBus(std::u16string& stateText);
  // The language key of the state line. Under the device lock.
  const char16_t* DeviceStateKey(uint32_t count);
  void StartPendingWrite();
  bool AutoStartWanted();
  void PauseBetweenCycles();

  JobContext& ctx_;
  std::thread thread_;
  std::atomic<bool> exited_{true};
  std::mutex sleepLock_;
  std::condition_variable sleepEnd_;
};
