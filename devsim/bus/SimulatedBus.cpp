/*
 * Implements the eight device-library calls on top of CBusStore. A call copies the store under
 * storeMutex_, reads its operation's latency in one short transaction, sleeps with no lock held,
 * and then acts in a second transaction. In that transaction it finds the current device and uses
 * up a pending Fail fault, or else changes the device. A result counts only when the transaction
 * could be saved. Calls return 0 until Initialize has succeeded, and loaderAccepted_ carries a
 * SetFirmware success through to DownloadBoot.
 */
#include "bus/SimulatedBus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "text/TextCodec.h"

namespace devsim {
namespace {

bool IsUsableLoaderFile(const std::string& path) {
  // O_NONBLOCK keeps open from blocking on a FIFO at the path. fstat on the same descriptor then
  // checks for a non-empty regular file.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  bool usable = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
  close(fd);
  return usable;
}

// A misbehaving device claims more bytes than the buffer offered could hold.
int32_t OvercountFor(int32_t capacity) {
  // A capacity of 100 reports 612. Capacities within kOvercountExcess of INT32_MAX report
  // INT32_MAX instead of overflowing.
  return capacity > INT32_MAX - kOvercountExcess ? INT32_MAX : capacity + kOvercountExcess;
}

bool ValidItem(int32_t item) { return item >= 1 && item <= kRecordCount; }

// What a read hands back after the device's read faults have had their way.
std::vector<uint8_t> ReadBackBytes(SimDevice& device, const std::vector<uint8_t>& stored) {
  // Corrupt flips the last byte, and then Short drops the last byte. For example, {1,2,3} becomes
  // {1,2,0xFC}, or {1,2} when both faults are pending, with one call of each fault used. Stored
  // records always hold at least one byte, so back() is valid.
  std::vector<uint8_t> bytes = stored;
  if (ConsumeFault(device, Operation::Read, FaultKind::Corrupt)) bytes.back() ^= 0xFF;
  if (ConsumeFault(device, Operation::Read, FaultKind::Short)) bytes.pop_back();
  return bytes;
}

}  // namespace

bool ConsumeFault(SimDevice& device, Operation op, FaultKind kind) {
  // Only the first fault matching both op and kind is used. Its count drops by one, and it is
  // erased at zero.
  auto it = std::find_if(device.Faults.begin(), device.Faults.end(),
                         [&](const Fault& f) { return f.Op == op && f.Kind == kind; });
  if (it == device.Faults.end()) return false;
  if (--it->Remaining <= 0) device.Faults.erase(it);
  return true;
}

CSimulatedBus::CSimulatedBus(std::string besideDir) : besideDir_(std::move(besideDir)) {}

std::optional<CBusStore> CSimulatedBus::Store() const {
  // A copy is returned so that Initialize can replace store_ while other calls use their own copy.
  std::lock_guard<std::mutex> guard(storeMutex_);
  return store_;
}

void CSimulatedBus::Delay(const CBusStore& store, Operation op) const {
  int ms = 0;
  // The latency is read in its own transaction so the sleep below holds no lock. If the
  // transaction fails, ms stays 0 and there is no sleep.
  store.Transact([&](BusState& bus) { ms = bus.LatencyMs[static_cast<int>(op)]; });
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int32_t CSimulatedBus::OnDevice(Operation op, const std::function<int32_t(SimDevice&)>& act) const {
  auto store = Store();
  if (!store) return 0;
  Delay(*store, op);
  int32_t result = 0;
  bool saved = store->Transact([&](BusState& bus) {
    SimDevice* device = CurrentDevice(bus);
    // Without a device, nothing is consumed and the result stays 0. A pending Fail fault is used
    // up instead of running act.
    if (device && !ConsumeFault(*device, op, FaultKind::Fail)) result = act(*device);
  });
  // A change that could not be saved did not happen: a record is never reported
  // stored when it is not.
  return saved ? result : 0;
}

int32_t CSimulatedBus::Initialize() {
  CBusStore store(CBusStore::FolderFor(besideDir_));
  // The loader is forgotten even when the folder then turns out to be unusable.
  loaderAccepted_ = false;
  bool usable = store.Prepare();
  {
    std::lock_guard<std::mutex> guard(storeMutex_);
    if (usable)
      store_ = store;
    else
      store_.reset();
  }
  // A failed Initialize also clears store_, so every later call returns 0 until an Initialize
  // succeeds.
  if (!usable) return 0;
  Delay(store, Operation::Init);
  return 1;
}

int32_t CSimulatedBus::ScanDevice(uint32_t* count, int32_t* mscMode, int32_t* adbMode) {
  if (!count || !mscMode || !adbMode) return 0;
  *count = 0;
  *mscMode = 0;
  *adbMode = 0;
  auto store = Store();
  if (!store) return 0;
  Delay(*store, Operation::Scan);
  int32_t result = 0;
  bool saved = store->Transact([&](BusState& bus) {
    SimDevice* device = CurrentDevice(bus);
    // A Fail fault leaves all three outputs at 0. Without a device the scan still succeeds, with a
    // count of 0.
    if (device && ConsumeFault(*device, Operation::Scan, FaultKind::Fail)) return;
    *count = static_cast<uint32_t>(AttachedCount(bus));
    *mscMode = device && device->Mode == DeviceMode::Msc;
    *adbMode = device && device->Mode == DeviceMode::Adb;
    result = 1;
  });
  // The lambda may already have filled the outputs, so they are cleared again when the save fails.
  if (saved) return result;
  *count = 0;
  *mscMode = 0;
  *adbMode = 0;
  return 0;
}

int32_t CSimulatedBus::GetDeviceInfo(int32_t* info1, int32_t* maskrom, int32_t* info3) {
  if (!info1 || !maskrom || !info3) return 0;
  *info1 = 0;
  *maskrom = 0;
  *info3 = 0;
  return OnDevice(Operation::Info, [&](SimDevice& device) {
    *info1 = device.Id;
    *maskrom = device.Mode == DeviceMode::Maskrom;
    return 1;
  });
}

int32_t CSimulatedBus::SetFirmware(const char16_t* loaderPath) {
  loaderAccepted_ = false;
  if (!loaderPath) return 0;
  auto store = Store();
  if (!store) return 0;
  Delay(*store, Operation::Firmware);
  // The loader lives in the library, not in a device: a device's Fail fault still
  // applies, but no device is needed to accept the file.
  bool failed = false;
  // The Fail fault is used up before the file is checked, and the file is checked after the lock
  // is released.
  bool saved = store->Transact([&](BusState& bus) {
    SimDevice* device = CurrentDevice(bus);
    failed = device && ConsumeFault(*device, Operation::Firmware, FaultKind::Fail);
  });
  if (!saved || failed || !IsUsableLoaderFile(text::ToUtf8(loaderPath))) return 0;
  loaderAccepted_ = true;
  return 1;
}

int32_t CSimulatedBus::DownloadBoot() {
  if (!loaderAccepted_) return 0;
  return OnDevice(Operation::Boot, [](SimDevice& device) {
    // A device already in Loader stays there and succeeds. Msc and Adb devices stay unchanged and
    // give 0.
    if (device.Mode == DeviceMode::Maskrom) device.Mode = DeviceMode::Loader;
    return device.Mode == DeviceMode::Loader ? 1 : 0;
  });
}

int32_t CSimulatedBus::WriteRecord(int32_t item, const uint8_t* bytes, int32_t count) {
  // Bad arguments return at once, before any latency or fault is spent.
  if (!bytes || !ValidItem(item) || count <= 0 || count > kRecordCapacity) return 0;
  std::vector<uint8_t> record(bytes, bytes + count);
  return OnDevice(Operation::Write, [&](SimDevice& device) {
    if (device.Mode != DeviceMode::Loader) return 0;
    device.Records[item - 1] = record;
    return 1;
  });
}

int32_t CSimulatedBus::ReadRecord(int32_t item, uint8_t* buffer, int32_t* count) {
  if (!buffer || !count || !ValidItem(item) || *count <= 0) return 0;
  const int32_t capacity = *count;
  return OnDevice(Operation::Read, [&](SimDevice& device) {
    // A device not in Loader gives 0, and its Read faults other than Fail are left pending.
    if (device.Mode != DeviceMode::Loader) return 0;
    const auto& stored = device.Records[item - 1];
    // A record never written reads as 0 bytes and still returns 1.
    std::vector<uint8_t> bytes = stored ? ReadBackBytes(device, *stored) : std::vector<uint8_t>{};
    // Reads are cut to the capacity: 10 stored bytes with a capacity of 4 copy 4 bytes and report
    // 4.
    const int32_t copied = std::min(capacity, static_cast<int32_t>(bytes.size()));
    if (copied > 0) std::memcpy(buffer, bytes.data(), static_cast<size_t>(copied));
    *count = ConsumeFault(device, Operation::Read, FaultKind::Overcount) ? OvercountFor(capacity) : copied;
    return 1;
  });
}

int32_t CSimulatedBus::ResetDevice() {
  return OnDevice(Operation::Reset, [](SimDevice& device) {
    // The return time is wall-clock, so ApplyDueReturns at the start of any later transaction, in
    // any process, brings the device back. Until then it is not attached.
    if (device.ModeAfterReset) {
      device.State = Presence::Restarting;
      device.ReturnAtMs = CBusStore::NowMs() + device.ResetDelayMs;
    } else {
      device.State = Presence::Detached;
    }
    return 1;
  });
}

}  // namespace devsim
