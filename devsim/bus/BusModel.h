#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the simulated bus remembers: its devices, their records and the faults and
// latencies injected for testing. The whole of it is stored as one text file (BusText).
namespace devsim {

enum class DeviceMode { Msc, Adb, Maskrom, Loader };

// A device is on the bus, was taken off it, or is restarting and comes back by itself
// at ReturnAtMs.
enum class Presence { Attached, Detached, Restarting };

// The operations that take a latency or a fault; Init takes a latency only.
enum class Operation { Init, Scan, Info, Firmware, Boot, Write, Read, Reset };
constexpr int kOperationCount = 8;

// Fail answers 0; the other kinds change what a successful read hands back.
enum class FaultKind { Fail, Corrupt, Short, Overcount };

constexpr int kRecordCount = 5;        // item codes 1..5
constexpr int kRecordCapacity = 512;   // bytes per record
constexpr int kOvercountExcess = 512;  // what an Overcount read adds to the capacity offered
constexpr int kMaxLatencyMs = 600000;
constexpr int kMaxResetDelayMs = 3600000;
// The stored state holds ids and the next free id below INT_MAX / 2, so the id after
// the highest one is still an int that reads back.
constexpr int kMaxDeviceId = std::numeric_limits<int>::max() / 2 - 1;

struct Fault {
  Operation Op = Operation::Scan;
  FaultKind Kind = FaultKind::Fail;
  int Remaining = 0;  // calls still affected
};

struct SimDevice {
  int Id = 0;
  DeviceMode Mode = DeviceMode::Maskrom;
  Presence State = Presence::Attached;
  uint64_t AttachSeq = 0;  // order of arrival; the lowest attached one is "the device"
  int64_t ReturnAtMs = 0;  // while Restarting: wall-clock time of its return
  std::optional<DeviceMode> ModeAfterReset = DeviceMode::Msc;  // none: stays away
  int ResetDelayMs = 1500;
  std::array<std::optional<std::vector<uint8_t>>, kRecordCount> Records;  // none: never written
  std::vector<Fault> Faults;
};

struct BusState {
  int NextId = 1;
  uint64_t NextSeq = 1;
  std::array<int, kOperationCount> LatencyMs{};
  std::vector<SimDevice> Devices;
};

// Names as the state file and the devsim command spell them (lower case).
std::string_view NameOf(DeviceMode mode);
std::string_view NameOf(Presence presence);
std::string_view NameOf(Operation op);
std::string_view NameOf(FaultKind kind);
std::optional<DeviceMode> DeviceModeNamed(std::string_view name);
std::optional<Presence> PresenceNamed(std::string_view name);
std::optional<Operation> OperationNamed(std::string_view name);
std::optional<FaultKind> FaultKindNamed(std::string_view name);

// Latency profiles in milliseconds per operation, in Operation order.
std::optional<std::array<int, kOperationCount>> LatencyProfileNamed(std::string_view name);

SimDevice* FindDevice(BusState& bus, int id);
// The first attached device: the one every device operation addresses.
SimDevice* CurrentDevice(BusState& bus);
int AttachedCount(const BusState& bus);

}  // namespace devsim
