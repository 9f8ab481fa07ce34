/*
 * Carries out each bus change as a closure run inside one store transaction: Run prepares the
 * store, applies the closure to the stored BusState, and reports success only if the store
 * succeeded and the closure left error_ empty. Device changes go through ChangeDevice, which finds
 * the device by id and copies it out after the change, so callers get the device as it now is.
 * Bounds on arguments are checked before the store is touched, setting error_ and answering
 * nullopt or false with no transaction. Clear alone skips Prepare and Transact and replaces the
 * state whole.
 */
#include "bus/BusControl.h"

#include <algorithm>

namespace devsim {
namespace {

std::string UnknownDevice(int id) { return "no device " + std::to_string(id) + " on the bus"; }

// Each arrival takes the next sequence number, so AttachSeq orders arrivals and CurrentDevice
// picks the earliest one still attached.
void Arrive(BusState& bus, SimDevice& device, DeviceMode mode) {
  device.State = Presence::Attached;
  device.Mode = mode;
  device.AttachSeq = bus.NextSeq++;
  device.ReturnAtMs = 0;
}

}  // namespace

CBusControl::CBusControl(CBusStore store) : store_(std::move(store)) {}

bool CBusControl::Run(const std::function<void(BusState&)>& change) {
  // Cleared first because closures refuse a change by setting error_, so a successful Transact
  // alone does not count as success.
  error_.clear();
  bool ran = store_.Prepare(&error_) && store_.Transact(change, &error_);
  return ran && error_.empty();
}

std::optional<SimDevice> CBusControl::ChangeDevice(int id, const std::function<void(SimDevice&)>& change) {
  std::optional<SimDevice> result;
  bool ran = Run([&](BusState& bus) {
    SimDevice* device = FindDevice(bus, id);
    if (!device) {
      error_ = UnknownDevice(id);
      return;
    }
    change(*device);
    result = *device;
  });
  // An unknown id leaves result empty, and ran is false then anyway because error_ was set.
  return ran ? result : std::nullopt;
}

std::optional<SimDevice> CBusControl::Attach(DeviceMode mode, std::optional<int> id) {
  if (id && (*id <= 0 || *id > kMaxDeviceId)) {
    error_ = "a device id is 1 to " + std::to_string(kMaxDeviceId);
    return std::nullopt;
  }
  std::optional<SimDevice> result;
  bool ran = Run([&](BusState& bus) {
    // Only an explicit id can match a known device; without one a new device is always made.
    SimDevice* device = id ? FindDevice(bus, *id) : nullptr;
    if (device && device->State == Presence::Attached) {
      error_ = "device " + std::to_string(*id) + " is already attached";
      return;
    }
    // An explicit id above kMaxDeviceId was refused before the transaction, so only automatic ids
    // can run out.
    if (!id && bus.NextId > kMaxDeviceId) {
      error_ = "no new device id is left (attach --id takes a free one; devsim clear starts afresh)";
      return;
    }
    if (!device) {
      bus.Devices.push_back({});
      device = &bus.Devices.back();
      device->Id = id.value_or(bus.NextId);
      // Taking the max keeps NextId above every id handed out, e.g. --id 7 with NextId 3 sets it
      // to 8, while --id 2 leaves it at 3.
      bus.NextId = std::max(bus.NextId, device->Id + 1);
    }
    Arrive(bus, *device, mode);
    result = *device;
  });
  return ran ? result : std::nullopt;
}

bool CBusControl::Detach(int id) {
  return ChangeDevice(id,
                      [](SimDevice& device) {
                        device.State = Presence::Detached;
                        device.ReturnAtMs = 0;
                      })
      .has_value();
}

bool CBusControl::DetachAll() {
  return Run([](BusState& bus) {
    for (auto& device : bus.Devices) {
      device.State = Presence::Detached;
      device.ReturnAtMs = 0;
    }
  });
}

std::optional<SimDevice> CBusControl::SetMode(int id, DeviceMode mode) {
  return ChangeDevice(id, [mode](SimDevice& device) { device.Mode = mode; });
}

std::optional<SimDevice> CBusControl::SetFault(int id, Operation op, FaultKind kind, int count) {
  if (count < 0) {
    error_ = "a fault count is 0 or more";
    return std::nullopt;
  }
  // Because of this order, a non-fail kind on init is refused with the read message, not the init
  // one.
  if (kind != FaultKind::Fail && op != Operation::Read) {
    error_ = "only reads can be corrupt, short or overcounted";
    return std::nullopt;
  }
  if (op == Operation::Init) {
    error_ = "init has no device to fail";
    return std::nullopt;
  }
  return ChangeDevice(id, [&](SimDevice& device) {
    auto& faults = device.Faults;
    // Any earlier fault with the same operation and kind is removed first, so setting one replaces
    // it instead of stacking, and a count of 0 leaves none.
    faults.erase(
        std::remove_if(faults.begin(), faults.end(), [&](const Fault& f) { return f.Op == op && f.Kind == kind; }),
        faults.end());
    if (count > 0) faults.push_back({op, kind, count});
  });
}

std::optional<SimDevice> CBusControl::SetAfterReset(int id, std::optional<DeviceMode> mode, int delayMs) {
  if (delayMs < 0 || delayMs > kMaxResetDelayMs) {
    error_ = "a reset delay is 0 to " + std::to_string(kMaxResetDelayMs) + " ms";
    return std::nullopt;
  }
  return ChangeDevice(id, [&](SimDevice& device) {
    device.ModeAfterReset = mode;
    device.ResetDelayMs = delayMs;
  });
}

std::optional<SimDevice> CBusControl::SetRecord(int id, int item, std::optional<std::vector<uint8_t>> bytes) {
  if (item < 1 || item > kRecordCount) {
    error_ = "a record item is 1 to " + std::to_string(kRecordCount);
    return std::nullopt;
  }
  // An erase (nullopt) skips the size check; a value must hold 1 to kRecordCapacity bytes.
  if (bytes && (bytes->empty() || bytes->size() > kRecordCapacity)) {
    error_ = "a record holds 1 to " + std::to_string(kRecordCapacity) + " bytes";
    return std::nullopt;
  }
  // Items are 1-based and stored at index item - 1.
  return ChangeDevice(id, [&](SimDevice& device) { device.Records[item - 1] = bytes; });
}

bool CBusControl::SetLatency(Operation op, int ms) {
  if (ms < 0 || ms > kMaxLatencyMs) {
    error_ = "a latency is 0 to " + std::to_string(kMaxLatencyMs) + " ms";
    return false;
  }
  // Indexing by the enum's value relies on Operation counting from 0 in the order of LatencyMs.
  return Run([&](BusState& bus) { bus.LatencyMs[static_cast<int>(op)] = ms; });
}

bool CBusControl::SetLatencies(const std::array<int, kOperationCount>& ms) {
  return Run([&](BusState& bus) { bus.LatencyMs = ms; });
}

bool CBusControl::Clear() {
  error_.clear();
  // Going straight to Replace without Prepare or Transact is what lets clear write a fresh state
  // over a bus that no longer loads.
  return store_.Replace(BusState{}, &error_);
}

std::optional<BusState> CBusControl::Snapshot() {
  std::optional<BusState> snapshot;
  // The whole state is copied inside the transaction, so the snapshot is consistent as of a single
  // moment.
  bool ran = Run([&](BusState& bus) { snapshot = bus; });
  return ran ? snapshot : std::nullopt;
}

}  // namespace devsim
