#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bus/BusControl.h"
#include "engine/DevAccessLibrary.h"
#include "engine/DeviceMonitor.h"
#include "support/JobTestContext.h"
#include "support/TempDir.h"

// The device side of a station without its window: the real device library (the built
// libdevaccess.so) over a simulated bus of its own, the shipped English texts, the real
// monitor, preparation and jobs, and a fake window that records what they show. A bus
// control beside it sets the scene as the devsim command would.
class BusStation {
 public:
  using Mode = devsim::DeviceMode;

  // On a bus of its own, or on the bus in `busFolder` (which outlives the station: a
  // station started again meets the devices left on it).
  explicit BusStation(const std::string& busFolder = {});
  ~BusStation();
  BusStation(const BusStation&) = delete;
  BusStation& operator=(const BusStation&) = delete;

  // True when the library loaded and started on this station's bus.
  bool Ready() const { return ready_; }

  // ---- The scene ----
  int Attach(Mode mode);
  // Attaches the only device and waits until the monitor shows its mode.
  int AttachAndWait(Mode mode);
  bool Detach(int device);
  // The device leaves the bus for good when it restarts, as when the line takes it off.
  bool StaysAwayAfterReset(int device);
  // A fault on the device's next call of the operation.
  void Fault(int device, devsim::Operation op, devsim::FaultKind kind);
  bool SetRecord(int device, int32_t item, const std::vector<uint8_t>& bytes);
  bool EraseRecord(int device, int32_t item);
  std::optional<devsim::SimDevice> Device(int device);
  // A stored record's bytes; none when it was never written.
  std::optional<std::vector<uint8_t>> Record(int device, int32_t item);
  // The item codes that hold a record on the device.
  std::vector<int32_t> StoredItems(int device);

  // ---- The device side ----
  void StartMonitor();
  // Waits until the device-state line shows the text of the key and the monitor's cycle
  // that showed it has ended.
  bool WaitForState(const char16_t* key);
  // Waits until the monitor has completed two more cycles.
  bool Settle();
  // The device on the bus that is not detached, else a new Maskrom one (0 when it does not
  // attach): a station restarted after a kill may meet the device it was writing.
  int DeviceOnBusOrNew();
  // Waits until the monitor counts `devices` devices, then Settle.
  bool MonitorSees(uint32_t devices);
  // Every item from an Auto range of ten values: SN0001, 001122334455, 0011223344A0,
  // 0011223344B0, 49015420323751.
  void SelectEverything();
  void Select(const std::vector<ItemId>& items);
  // The Current that Select gives an item.
  static std::u16string FirstValue(ItemId id);
  void ChooseLoader();
  void SetFlag(bool CIniSettingBase::*flag, bool on) { Test.SetFlag(flag, on); }

  // As the Write button does in each mode: arms the window and prepares the job; when
  // one started, waits until it has ended. Forgets what the window was shown before, so
  // that only this job's lines and results remain. Answers the preparation's result.
  bool PressWrite();
  bool PressRead();

  // ---- What the operator saw ----
  std::u16string Text(const char16_t* key);
  std::u16string Text(const char16_t* key, const std::u16string& argument);
  std::vector<std::u16string> Lines() { return Test.Window.Lines(); }
  std::u16string Box(int id) { return Test.Window.ControlText(id); }
  // The run log's text from `from` on, and where a line occurs in it (npos: nowhere).
  size_t LogPosition(const std::string& line, size_t from = 0) const;
  // The settings' current value of an item.
  std::u16string Current(ItemId id);
  int32_t Left(ItemId id);

  JobContext& Ctx() { return Test.Ctx; }
  devsim::CBusControl& Bus() { return bus_; }

 private:
  bool Press(bool (*prepare)(JobContext&));

  TempDir busDir_;
  std::string busFolder_;
  std::optional<std::string> previousBus_;
  devsim::CBusControl bus_;
  CDevAccessLibrary library_;  // outlives the jobs and the monitor that call it

 public:
  JobTestContext Test;

 private:
  CDeviceMonitor monitor_{Test.Ctx};  // stopped before the context goes
  bool ready_ = false;
};

// An 8-bit text record as the jobs store it: the characters and a zero byte.
std::vector<uint8_t> TextRecord(const std::string& text);

// A table case's name as a test name: its letters and digits, other characters as "_".
std::string CaseName(const char* name);
