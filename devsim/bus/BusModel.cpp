/*
 * Maps the bus enums to and from their command-line words through small tables searched in order,
 * and answers simple questions about a BusState. Name lookups give "?" for a value missing from
 * its table, and word lookups give nullopt for an unknown word, matching exactly and with case.
 * Latency profiles are named whole arrays in Operation order. FindDevice and CurrentDevice answer
 * pointers into the device list, which stay valid only while that list is not grown; AttachedCount
 * only counts.
 */
#include "bus/BusModel.h"

#include <algorithm>

namespace devsim {
namespace {

// One pairing of an enum value with its word; each enum gets its own table below.
template <typename Enum>
struct Named {
  Enum Value;
  std::string_view Name;
};

constexpr Named<DeviceMode> kModes[] = {{DeviceMode::Msc, "msc"},
                                        {DeviceMode::Adb, "adb"},
                                        {DeviceMode::Maskrom, "maskrom"},
                                        {DeviceMode::Loader, "loader"}};

constexpr Named<Presence> kPresences[] = {
    {Presence::Attached, "attached"}, {Presence::Detached, "detached"}, {Presence::Restarting, "restarting"}};

constexpr Named<Operation> kOperations[] = {{Operation::Init, "init"}, {Operation::Scan, "scan"},
                                            {Operation::Info, "info"}, {Operation::Firmware, "firmware"},
                                            {Operation::Boot, "boot"}, {Operation::Write, "write"},
                                            {Operation::Read, "read"}, {Operation::Reset, "reset"}};

constexpr Named<FaultKind> kFaultKinds[] = {{FaultKind::Fail, "fail"},
                                            {FaultKind::Corrupt, "corrupt"},
                                            {FaultKind::Short, "short"},
                                            {FaultKind::Overcount, "overcount"}};

// Ms is indexed by Operation value in the order noted, so in the realistic profile boot costs 2000
// ms and read 15 ms.
struct LatencyProfile {
  std::string_view Name;
  std::array<int, kOperationCount> Ms;  // init, scan, info, firmware, boot, write, read, reset
};

// "realistic" is roughly what a USB download-mode device costs: the loader download
// dominates, a record write takes tens of milliseconds, a scan a few.
constexpr LatencyProfile kLatencyProfiles[] = {
    {"zero", {0, 0, 0, 0, 0, 0, 0, 0}},
    {"realistic", {50, 4, 4, 20, 2000, 30, 15, 100}},
};

// The first matching entry wins, and "?" stands for a value with no entry.
template <typename Enum, size_t N>
std::string_view NameIn(const Named<Enum> (&table)[N], Enum value) {
  for (const auto& entry : table)
    if (entry.Value == value) return entry.Name;
  return "?";
}

// The comparison is exact, so "MSC" does not match "msc"; nullopt lets callers refuse the word.
template <typename Enum, size_t N>
std::optional<Enum> ValueIn(const Named<Enum> (&table)[N], std::string_view name) {
  for (const auto& entry : table)
    if (entry.Name == name) return entry.Value;
  return std::nullopt;
}

}  // namespace

std::string_view NameOf(DeviceMode mode) { return NameIn(kModes, mode); }
std::string_view NameOf(Presence presence) { return NameIn(kPresences, presence); }
std::string_view NameOf(Operation op) { return NameIn(kOperations, op); }
std::string_view NameOf(FaultKind kind) { return NameIn(kFaultKinds, kind); }
std::optional<DeviceMode> DeviceModeNamed(std::string_view name) { return ValueIn(kModes, name); }
std::optional<Presence> PresenceNamed(std::string_view name) { return ValueIn(kPresences, name); }
std::optional<Operation> OperationNamed(std::string_view name) { return ValueIn(kOperations, name); }
std::optional<FaultKind> FaultKindNamed(std::string_view name) { return ValueIn(kFaultKinds, name); }

// The whole array is copied out, so a profile sets every operation's latency at once.
std::optional<std::array<int, kOperationCount>> LatencyProfileNamed(std::string_view name) {
  for (const auto& profile : kLatencyProfiles)
    if (profile.Name == name) return profile.Ms;
  return std::nullopt;
}

// Linear search by id; the pointer points into bus.Devices and is invalidated when a device is
// pushed back.
SimDevice* FindDevice(BusState& bus, int id) {
  auto it = std::find_if(bus.Devices.begin(), bus.Devices.end(), [id](const SimDevice& d) { return d.Id == id; });
  return it == bus.Devices.end() ? nullptr : &*it;
}

SimDevice* CurrentDevice(BusState& bus) {
  SimDevice* first = nullptr;
  for (auto& device : bus.Devices)
    if (device.State == Presence::Attached && (!first || device.AttachSeq < first->AttachSeq)) first = &device;
  return first;
}

// Only the Attached state counts, so restarting devices are left out.
int AttachedCount(const BusState& bus) {
  return static_cast<int>(std::count_if(bus.Devices.begin(), bus.Devices.end(),
                                        [](const SimDevice& d) { return d.State == Presence::Attached; }));
}

}  // namespace devsim
