// The checks of the crash test (bench/crash_station.sh), made with the program's own code
// rather than by reading its files with text tools:
//
//   crash_check config FOLDER   exit 0 when FOLDER/config.ini loads as the station loads it
//   crash_check devices BUS     the identity every device on the simulated bus holds: how
//                               many devices hold all five records, some, none, and every
//                               value found on more than one device
//
// Exit status 1 means the check failed (a config.ini that does not load, a value on two
// devices), 2 a usage error or a bus that cannot be read.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bus/BusControl.h"
#include "settings/IniSettingBase.h"
#include "text/TextCodec.h"

namespace {

constexpr const char* kRecordNames[devsim::kRecordCount] = {"serial number", "Wi-Fi MAC", "LAN MAC", "Bluetooth MAC",
                                                            "IMEI"};

int CheckConfig(const std::string& folder) {
  CIniSettingBase settings;
  if (settings.Load(text::FromUtf8(folder + "/config.ini"))) return 0;
  std::fprintf(stderr, "crash_check: %s/config.ini does not load\n", folder.c_str());
  return 1;
}

std::string Printable(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t byte : bytes) text += (byte >= 0x20 && byte < 0x7f) ? static_cast<char>(byte) : '.';
  return text;
}

int CheckDevices(const std::string& busFolder) {
  devsim::CBusControl bus{devsim::CBusStore(busFolder)};
  const auto state = bus.Snapshot();
  if (!state) {
    std::fprintf(stderr, "crash_check: the bus cannot be read: %s\n", bus.Error().c_str());
    return 2;
  }
  int complete = 0, partial = 0, blank = 0;
  // Per record: the value's bytes and the devices holding them.
  std::map<std::vector<uint8_t>, std::set<int>> holders[devsim::kRecordCount];
  std::vector<std::string> partialLines;
  for (const devsim::SimDevice& device : state->Devices) {
    int held = 0;
    for (int item = 0; item < devsim::kRecordCount; ++item) {
      if (!device.Records[item]) continue;
      ++held;
      holders[item][*device.Records[item]].insert(device.Id);
    }
    if (held == devsim::kRecordCount) {
      ++complete;
    } else if (held == 0) {
      ++blank;
    } else {
      ++partial;
      partialLines.push_back("  device " + std::to_string(device.Id) + " holds " + std::to_string(held) + " of " +
                             std::to_string(devsim::kRecordCount) + " records");
    }
  }
  int duplicates = 0;
  std::vector<std::string> duplicateLines;
  for (int item = 0; item < devsim::kRecordCount; ++item) {
    for (const auto& [value, devices] : holders[item]) {
      if (devices.size() < 2) continue;
      ++duplicates;
      std::string line = "  " + std::string(kRecordNames[item]) + " " + Printable(value) + " on devices";
      for (int id : devices) line += " " + std::to_string(id);
      duplicateLines.push_back(line);
    }
  }
  std::printf("devices %zu\ncomplete %d\npartial %d\nblank %d\nduplicates %d\n", state->Devices.size(), complete,
              partial, blank, duplicates);
  for (const std::string& line : partialLines) std::printf("%s\n", line.c_str());
  for (const std::string& line : duplicateLines) std::printf("%s\n", line.c_str());
  return duplicates == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string_view command = argc == 3 ? argv[1] : "";
  if (command == "config") return CheckConfig(argv[2]);
  if (command == "devices") return CheckDevices(std::string(argv[2]) + "/");
  std::fprintf(stderr, "usage: crash_check config FOLDER | crash_check devices BUS_FOLDER\n");
  return 2;
}
