#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bus/BusModel.h"
#include "bus/BusStore.h"

// What the devsim command (and tests that set up a bus) do to the bus: attach and
// detach devices, change modes and records, inject faults and latencies. Every change
// is one locked step on the store, so it never tears a running library call. On
// failure an operation answers false and Error() says why in a sentence.
namespace devsim {

class CBusControl {
 public:
  explicit CBusControl(CBusStore store);

  // A new device (next free id, or `id`), or a known detached or restarting one
  // arriving again with its records. Answers the device as it now is.
  std::optional<SimDevice> Attach(DeviceMode mode, std::optional<int> id = std::nullopt);
  bool Detach(int id);
  bool DetachAll();
  std::optional<SimDevice> SetMode(int id, DeviceMode mode);
  // count 0 withdraws the fault.
  std::optional<SimDevice> SetFault(int id, Operation op, FaultKind kind, int count);
  // mode none: the device stays away after a reset.
  std::optional<SimDevice> SetAfterReset(int id, std::optional<DeviceMode> mode, int delayMs);
  // bytes none: the record is erased (never written).
  std::optional<SimDevice> SetRecord(int id, int item, std::optional<std::vector<uint8_t>> bytes);
  bool SetLatency(Operation op, int ms);
  bool SetLatencies(const std::array<int, kOperationCount>& ms);
  bool Clear();
  std::optional<BusState> Snapshot();

  const std::string& Error() const { return error_; }
  const std::string& Folder() const { return store_.Folder(); }

 private:
  bool Run(const std::function<void(BusState&)>& change);
  std::optional<SimDevice> ChangeDevice(int id, const std::function<void(SimDevice&)>& change);

  CBusStore store_;
  std::string error_;
};

}  // namespace devsim
