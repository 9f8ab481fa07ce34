#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "bus/BusModel.h"
#include "bus/BusStore.h"

// The eight device-library operations on the simulated bus. Every device operation
// addresses "the device": the attached device that arrived first. Each operation
// sleeps its configured latency without holding the bus lock, then acts under it,
// so the monitor keeps scanning while a job waits on a slow download.
namespace devsim {

class CSimulatedBus {
 public:
  // besideDir: the library's own folder, ending with "/"; the bus folder defaults
  // to "devsim-bus/" there.
  explicit CSimulatedBus(std::string besideDir);

  // Settles the bus folder (again, so a changed DEVSIM_BUS_DIR is honoured) and
  // forgets any accepted loader file. Non-zero when the folder can be used.
  int32_t Initialize();
  // Count of attached devices, and the MSC and ADB flags of the device. A failing
  // scan reports no device.
  int32_t ScanDevice(uint32_t* count, int32_t* mscMode, int32_t* adbMode);
  // info1: the device's id; maskrom: 1 in MASKROM mode, else 0; info3: 0.
  int32_t GetDeviceInfo(int32_t* info1, int32_t* maskrom, int32_t* info3);
  // Accepts an existing, readable, non-empty regular file; the file is not read further.
  int32_t SetFirmware(const char16_t* loaderPath);
  // MASKROM moves to LOADER; a device that already runs its loader succeeds unchanged;
  // MSC and ADB devices cannot take a loader.
  int32_t DownloadBoot();
  // Records are stored and read only while the device runs its loader.
  int32_t WriteRecord(int32_t item, const uint8_t* bytes, int32_t count);
  // count: in the capacity offered, out the bytes read (0 for a record never written).
  int32_t ReadRecord(int32_t item, uint8_t* buffer, int32_t* count);
  // The device leaves the bus and comes back after its reset delay in its after-reset
  // mode, or stays away (detached) when it has none.
  int32_t ResetDevice();

 private:
  std::optional<CBusStore> Store() const;
  void Delay(const CBusStore& store, Operation op) const;
  // Runs `act` on the device after the operation's latency and its injected Fail
  // fault; 0 without a device, a usable bus or when the fault strikes.
  int32_t OnDevice(Operation op, const std::function<int32_t(SimDevice&)>& act) const;

  const std::string besideDir_;
  mutable std::mutex storeMutex_;
  std::optional<CBusStore> store_;  // set by Initialize
  std::atomic<bool> loaderAccepted_{false};
};

// Uses up one call of the device's fault (op, kind); false when none is pending.
bool ConsumeFault(SimDevice& device, Operation op, FaultKind kind);

}  // namespace devsim
