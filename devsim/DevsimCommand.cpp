// devsim: attaches, detaches and inspects the devices of the simulated bus, and injects
// faults and latencies, while Quendrix runs on it.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bus/BusControl.h"
#include "bus/BusText.h"
#include "sys/Process.h"
#include "text/Digits.h"

using namespace devsim;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the bus or a device said no
constexpr int kExitUsage = 2;   // the command line itself is wrong
constexpr int kBadArguments = -1;  // a command's answer when its arguments do not parse

constexpr std::string_view kItemNames[kRecordCount] = {"serial number", "Wi-Fi MAC", "LAN MAC",
                                                       "Bluetooth MAC", "IMEI"};

struct Args {
  std::vector<std::string> Positional;
  std::map<std::string, std::string, std::less<>> Options;
  bool Json = false;
  bool All = false;
  bool Erase = false;

  std::optional<std::string> Option(std::string_view name) const {
    auto it = Options.find(name);
    return it == Options.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
};

struct Command {
  std::string_view Name;
  std::string_view Usage;
  std::string_view Summary;
  int (*Run)(CBusControl& bus, const Args& args);
};

int Usage(const Command& command, const std::string& problem) {
  std::cerr << "devsim " << command.Name << ": " << problem << "\nusage: devsim " << command.Usage << '\n';
  return kExitUsage;
}

int Failed(const CBusControl& bus) {
  std::cerr << "devsim: " << bus.Error() << '\n';
  return kExitFailed;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return upper;
}

std::optional<int> NumberIn(const std::optional<std::string>& word) {
  return word ? text::ParseWholeNumber<int>(*word) : std::nullopt;
}

std::optional<std::string> PositionalAt(const Args& args, size_t index) {
  return index < args.Positional.size() ? std::optional<std::string>(args.Positional[index]) : std::nullopt;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {  // UTF-8 beyond ASCII passes as it is
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A record as people read it: the bytes up to the first zero, anything unprintable as ".".
std::string RecordText(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    if (byte == 0) break;
    text += (byte >= 0x20 && byte < 0x7f) ? static_cast<char>(byte) : '.';
  }
  return text;
}

std::string AfterResetText(const SimDevice& device) {
  if (!device.ModeAfterReset) return "stays away";
  return Upper(NameOf(*device.ModeAfterReset)) + " after " + std::to_string(device.ResetDelayMs) + " ms";
}

std::string DeviceJson(const SimDevice& device, bool current) {
  std::ostringstream out;
  out << "{\"id\":" << device.Id << ",\"state\":" << JsonString(NameOf(device.State))
      << ",\"mode\":" << JsonString(NameOf(device.Mode)) << ",\"current\":" << (current ? "true" : "false")
      << ",\"afterReset\":{\"mode\":"
      << (device.ModeAfterReset ? JsonString(NameOf(*device.ModeAfterReset)) : "null")
      << ",\"delayMs\":" << device.ResetDelayMs << "},\"returnAtMs\":" << device.ReturnAtMs << ",\"faults\":[";
  for (size_t i = 0; i < device.Faults.size(); ++i) {
    const Fault& fault = device.Faults[i];
    out << (i ? "," : "") << "{\"operation\":" << JsonString(NameOf(fault.Op))
        << ",\"kind\":" << JsonString(NameOf(fault.Kind)) << ",\"count\":" << fault.Remaining << '}';
  }
  out << "],\"records\":[";
  for (int i = 0; i < kRecordCount; ++i) {
    const auto& record = device.Records[i];
    out << (i ? "," : "") << "{\"item\":" << i + 1 << ",\"name\":" << JsonString(kItemNames[i]);
    if (record)
      out << ",\"length\":" << record->size() << ",\"hex\":" << JsonString(ToHex(*record))
          << ",\"text\":" << JsonString(RecordText(*record)) << '}';
    else
      out << ",\"length\":null,\"hex\":null,\"text\":null}";
  }
  out << "]}";
  return out.str();
}

std::string LatencyJson(const BusState& bus) {
  std::ostringstream out;
  out << '{';
  for (int i = 0; i < kOperationCount; ++i)
    out << (i ? "," : "") << JsonString(NameOf(static_cast<Operation>(i))) << ':' << bus.LatencyMs[i];
  out << '}';
  return out.str();
}

std::string LatencyText(const BusState& bus) {
  std::ostringstream out;
  out << "latency (ms):";
  for (int i = 0; i < kOperationCount; ++i)
    out << ' ' << NameOf(static_cast<Operation>(i)) << ' ' << bus.LatencyMs[i];
  return out.str();
}

std::string DeviceLine(const SimDevice& device, bool current) {
  std::ostringstream out;
  out << (current ? "* " : "  ") << "device " << device.Id << "  " << NameOf(device.State) << "  "
      << Upper(NameOf(device.Mode)) << "  records:";
  bool any = false;
  for (int i = 0; i < kRecordCount; ++i)
    if (device.Records[i]) {
      out << ' ' << i + 1;
      any = true;
    }
  if (!any) out << " none";
  out << "  after reset: " << AfterResetText(device);
  for (const Fault& fault : device.Faults)
    out << "  fault: " << NameOf(fault.Op) << ' ' << NameOf(fault.Kind) << " x" << fault.Remaining;
  return out.str();
}

// Prints the device as a change left it.
int ShowDevice(CBusControl& bus, const std::optional<SimDevice>& device, const Args& args,
               const std::string& said) {
  if (!device) return Failed(bus);
  if (args.Json) std::cout << DeviceJson(*device, false) << '\n';
  else std::cout << said << '\n';
  return kExitOk;
}

int ShowDone(const Args& args, const std::string& said) {
  std::cout << (args.Json ? "{\"ok\":true}" : said) << '\n';
  return kExitOk;
}

std::optional<DeviceMode> ModeIn(const std::optional<std::string>& word) {
  return word ? DeviceModeNamed(Lower(*word)) : std::nullopt;
}

// ---- the commands -------------------------------------------------------------------

int RunAttach(CBusControl& bus, const Args& args) {
  auto mode = ModeIn(args.Option("mode").value_or("maskrom"));
  auto idText = args.Option("id");
  auto id = NumberIn(idText);
  if (!mode) return kBadArguments;
  if (idText && !id) return kBadArguments;
  auto device = bus.Attach(*mode, id);
  return ShowDevice(bus, device, args,
                    device ? "attached device " + std::to_string(device->Id) + " in " +
                                 Upper(NameOf(device->Mode)) + " mode"
                           : "");
}

int RunDetach(CBusControl& bus, const Args& args) {
  if (args.All) return bus.DetachAll() ? ShowDone(args, "detached every device") : Failed(bus);
  auto id = NumberIn(PositionalAt(args, 0));
  if (!id) return kBadArguments;
  return bus.Detach(*id) ? ShowDone(args, "detached device " + std::to_string(*id)) : Failed(bus);
}

int RunList(CBusControl& bus, const Args& args) {
  auto state = bus.Snapshot();
  if (!state) return Failed(bus);
  const SimDevice* current = CurrentDevice(*state);
  if (args.Json) {
    std::cout << "{\"bus\":" << JsonString(bus.Folder()) << ",\"attached\":" << AttachedCount(*state)
              << ",\"latency\":" << LatencyJson(*state) << ",\"devices\":[";
    for (size_t i = 0; i < state->Devices.size(); ++i)
      std::cout << (i ? "," : "") << DeviceJson(state->Devices[i], &state->Devices[i] == current);
    std::cout << "]}\n";
    return kExitOk;
  }
  std::cout << "bus " << bus.Folder() << ": " << AttachedCount(*state) << " attached"
            << (current ? " (* marks the device Quendrix works on)" : "") << '\n';
  for (const auto& device : state->Devices) std::cout << DeviceLine(device, &device == current) << '\n';
  std::cout << LatencyText(*state) << '\n';
  return kExitOk;
}

int RunMode(CBusControl& bus, const Args& args) {
  auto id = NumberIn(PositionalAt(args, 0));
  auto mode = ModeIn(PositionalAt(args, 1));
  if (!id || !mode) return kBadArguments;
  return ShowDevice(bus, bus.SetMode(*id, *mode), args,
                    "device " + std::to_string(*id) + " is in " + Upper(NameOf(*mode)) + " mode");
}

int RunRecords(CBusControl& bus, const Args& args) {
  auto id = NumberIn(PositionalAt(args, 0));
  if (!id) return kBadArguments;
  auto state = bus.Snapshot();
  if (!state) return Failed(bus);
  const SimDevice* device = FindDevice(*state, *id);
  if (!device) {
    std::cerr << "devsim: no device " << *id << " on the bus\n";
    return kExitFailed;
  }
  if (args.Json) {
    std::cout << DeviceJson(*device, device == CurrentDevice(*state)) << '\n';
    return kExitOk;
  }
  std::cout << "device " << device->Id << " (" << NameOf(device->State) << ", " << Upper(NameOf(device->Mode))
            << ")\n";
  for (int i = 0; i < kRecordCount; ++i) {
    std::cout << "  " << i + 1 << ' ' << kItemNames[i] << ": ";
    const auto& record = device->Records[i];
    if (record)
      std::cout << record->size() << " bytes  " << ToHex(*record) << "  \"" << RecordText(*record) << "\"\n";
    else
      std::cout << "never written\n";
  }
  return kExitOk;
}

int RunRecord(CBusControl& bus, const Args& args) {
  auto id = NumberIn(PositionalAt(args, 0));
  auto item = NumberIn(PositionalAt(args, 1));
  auto text = args.Option("text");
  auto hex = args.Option("hex");
  if (!id || !item || (text.has_value() + hex.has_value() + args.Erase) != 1) return kBadArguments;
  std::optional<std::vector<uint8_t>> bytes;
  if (text) bytes = std::vector<uint8_t>(text->c_str(), text->c_str() + text->size() + 1);  // with its zero
  if (hex) {
    bytes = FromHex(Lower(*hex));
    if (!bytes) return kBadArguments;
  }
  return ShowDevice(bus, bus.SetRecord(*id, *item, bytes), args,
                    "device " + std::to_string(*id) + " record " + std::to_string(*item) +
                        (bytes ? " written" : " erased"));
}

int RunFail(CBusControl& bus, const Args& args) {
  auto id = NumberIn(PositionalAt(args, 0));
  auto opWord = PositionalAt(args, 1);
  auto op = opWord ? OperationNamed(Lower(*opWord)) : std::nullopt;
  auto kind = FaultKindNamed(Lower(args.Option("kind").value_or("fail")));
  auto count = args.Option("count") ? NumberIn(args.Option("count")) : std::optional<int>(1);
  if (!id || !op || !kind || !count) return kBadArguments;
  return ShowDevice(bus, bus.SetFault(*id, *op, *kind, *count), args,
                    "device " + std::to_string(*id) + ": the next " + std::to_string(*count) + " " +
                        std::string(NameOf(*op)) + " call(s) " +
                        (*kind == FaultKind::Fail ? "fail" : "are " + std::string(NameOf(*kind))));
}

int RunAfterReset(CBusControl& bus, const Args& args) {
  auto id = NumberIn(PositionalAt(args, 0));
  auto target = PositionalAt(args, 1);
  auto delay = args.Option("delay") ? NumberIn(args.Option("delay")) : std::optional<int>(1500);
  if (!id || !target || !delay) return kBadArguments;
  std::optional<DeviceMode> mode;
  if (Lower(*target) != "away") {
    mode = ModeIn(target);
    if (!mode) return kBadArguments;
  }
  auto device = bus.SetAfterReset(*id, mode, *delay);
  return ShowDevice(bus, device, args,
                    device ? "device " + std::to_string(*id) + " after reset: " + AfterResetText(*device) : "");
}

int RunLatency(CBusControl& bus, const Args& args) {
  if (auto profileName = args.Option("profile")) {
    auto profile = LatencyProfileNamed(Lower(*profileName));
    if (!profile) return kBadArguments;
    if (!bus.SetLatencies(*profile)) return Failed(bus);
  } else if (!args.Positional.empty()) {
    auto op = OperationNamed(Lower(args.Positional[0]));
    auto ms = NumberIn(PositionalAt(args, 1));
    if (!op || !ms) return kBadArguments;
    if (!bus.SetLatency(*op, *ms)) return Failed(bus);
  }
  auto state = bus.Snapshot();
  if (!state) return Failed(bus);
  std::cout << (args.Json ? LatencyJson(*state) : LatencyText(*state)) << '\n';
  return kExitOk;
}

int RunClear(CBusControl& bus, const Args& args) {
  return bus.Clear() ? ShowDone(args, "the bus " + bus.Folder() + " is empty") : Failed(bus);
}

int RunHelp(CBusControl& bus, const Args& args);

constexpr Command kCommands[] = {
    {"attach", "attach [--mode msc|adb|maskrom|loader] [--id N]",
     "a device arrives (default MASKROM; --id brings back a known device with its records)", RunAttach},
    {"detach", "detach ID | detach --all", "a device leaves the bus; its records stay", RunDetach},
    {"list", "list", "every device, the one Quendrix works on marked *, and the latencies", RunList},
    {"mode", "mode ID msc|adb|maskrom|loader", "changes a device's mode", RunMode},
    {"records", "records ID", "a device's five records as hex and as text", RunRecords},
    {"record", "record ID ITEM --text TEXT | --hex HEX | --erase",
     "sets a record (1 serial number, 2 Wi-Fi MAC, 3 LAN MAC, 4 Bluetooth MAC, 5 IMEI); text gets its zero",
     RunRecord},
    {"fail", "fail ID OPERATION [--kind fail|corrupt|short|overcount] [--count N]",
     "the next N calls (default 1, 0 withdraws) of scan|info|firmware|boot|write|read|reset misbehave;"
     " corrupt, short and overcount are for read",
     RunFail},
    {"after-reset", "after-reset ID msc|adb|maskrom|loader|away [--delay MS]",
     "where a reset device comes back, and when (default MSC after 1500 ms)", RunAfterReset},
    {"latency", "latency [--profile zero|realistic | OPERATION MS]",
     "shows or sets per-operation latencies (init scan info firmware boot write read reset)", RunLatency},
    {"clear", "clear", "an empty bus (also repairs a damaged one)", RunClear},
    {"help", "help", "this text", RunHelp},
};

int RunHelp(CBusControl& bus, const Args&) {
  std::cout << "devsim: the simulated device bus of libdevaccess.so\n"
            << "bus folder: " << bus.Folder() << " ($DEVSIM_BUS_DIR overrides)\n"
            << "every command takes --json for output to scripts\n\n";
  for (const auto& command : kCommands)
    std::cout << "  devsim " << command.Usage << "\n      " << command.Summary << '\n';
  return kExitOk;
}

const Command* CommandNamed(std::string_view name) {
  for (const auto& command : kCommands)
    if (command.Name == name) return &command;
  return nullptr;
}

constexpr std::string_view kValueOptions[] = {"mode", "id", "kind", "count", "delay", "profile", "text", "hex"};

std::optional<Args> ParseArgs(int argc, char** argv, std::string& problem) {
  Args args;
  for (int i = 2; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word == "--json") {
      args.Json = true;
    } else if (word == "--all") {
      args.All = true;
    } else if (word == "--erase") {
      args.Erase = true;
    } else if (word.starts_with("--")) {
      std::string_view name = word.substr(2);
      if (std::find(std::begin(kValueOptions), std::end(kValueOptions), name) == std::end(kValueOptions)) {
        problem = "unknown option " + std::string(word);
        return std::nullopt;
      }
      if (i + 1 >= argc) {
        problem = std::string(word) + " needs a value";
        return std::nullopt;
      }
      args.Options[std::string(name)] = argv[++i];
    } else {
      args.Positional.emplace_back(word);
    }
  }
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view name = argc > 1 ? argv[1] : "help";
  if (name == "--help" || name == "-h") name = "help";
  const Command* command = CommandNamed(name);
  if (!command) {
    std::cerr << "devsim: unknown command \"" << name << "\" (devsim help lists them)\n";
    return kExitUsage;
  }
  std::string problem;
  auto args = ParseArgs(argc, argv, problem);
  if (!args) return Usage(*command, problem);
  CBusControl bus{CBusStore(CBusStore::FolderFor(sys::ExecutableFolder()))};
  int status = command->Run(bus, *args);
  return status == kBadArguments ? Usage(*command, "bad or missing arguments") : status;
}
