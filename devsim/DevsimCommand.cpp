// devsim: attaches, detaches and inspects the devices of the simulated bus, and injects
// faults and latencies, while Quendrix runs on it.

#include <algorithm>
#include <cctype>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bus/BusControl.h"
#include "bus/BusText.h"
#include "command/Arguments.h"
#include "command/JsonWriter.h"
#include "sys/Process.h"

using namespace devsim;

namespace {

// Exit statuses of the devsim process; kBadArguments never leaves main, which turns it into the
// usage message and kExitUsage.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;     // the bus or a device said no
constexpr int kExitUsage = 2;      // the command line itself is wrong
constexpr int kBadArguments = -1;  // a command's answer when its arguments do not parse

// Indexed by item minus one, so item 1 is the serial number and item 5 the IMEI, matching the
// index order of SimDevice::Records used below.
constexpr std::string_view kItemNames[kRecordCount] = {"serial number", "Wi-Fi MAC", "LAN MAC", "Bluetooth MAC",
                                                       "IMEI"};

// One row of the command table: main checks Rules through CArguments before the bus is opened, and
// Run gets the parsed arguments afterwards and answers an exit status or kBadArguments.
struct Command {
  std::string_view Name;
  std::string_view Usage;
  std::string_view Summary;
  ArgumentRules Rules;
  int (*Run)(CBusControl& bus, CArguments& args);
};

// Prints the problem and then the command's own usage line on stderr, and answers kExitUsage so
// callers can return it directly.
int Usage(const Command& command, const std::string& problem) {
  std::cerr << "devsim " << command.Name << ": " << problem << "\nusage: devsim " << command.Usage << '\n';
  return kExitUsage;
}

// Relies on the bus operation that just failed having set Error(), and answers kExitFailed.
int Failed(const CBusControl& bus) {
  std::cerr << "devsim: " << bus.Error() << '\n';
  return kExitFailed;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  // Casting each char to unsigned char keeps toupper defined for bytes above 0x7f.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return upper;
}

// A record as people read it: the bytes up to the first zero, anything unprintable as ".".
std::string RecordText(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    // Bytes after the first zero are not shown, e.g. bytes "AB", 0, "C" print as "AB".
    if (byte == 0) break;
    text += (byte >= 0x20 && byte < 0x7f) ? static_cast<char>(byte) : '.';
  }
  return text;
}

std::string AfterResetText(const SimDevice& device) {
  // Otherwise the text reads e.g. "MSC after 1500 ms".
  if (!device.ModeAfterReset) return "stays away";
  return Upper(NameOf(*device.ModeAfterReset)) + " after " + std::to_string(device.ResetDelayMs) + " ms";
}

// current is written as given, so callers decide whether this is the device Quendrix works on.
void WriteDevice(CJsonWriter& json, const SimDevice& device, bool current) {
  json.BeginObject().Key("id").Number(device.Id).Key("state").String(NameOf(device.State));
  json.Key("mode").String(NameOf(device.Mode)).Key("current").Bool(current);
  json.Key("afterReset").BeginObject().Key("mode");
  if (device.ModeAfterReset)
    json.String(NameOf(*device.ModeAfterReset));
  else
    json.Null();
  json.Key("delayMs").Number(device.ResetDelayMs).EndObject();
  json.Key("returnAtMs").Number(device.ReturnAtMs).Key("faults").BeginArray();
  for (const Fault& fault : device.Faults) {
    json.BeginObject().Key("operation").String(NameOf(fault.Op)).Key("kind").String(NameOf(fault.Kind));
    // count is the number of calls the fault still has left.
    json.Key("count").Number(fault.Remaining).EndObject();
  }
  json.EndArray().Key("records").BeginArray();
  for (int i = 0; i < kRecordCount; ++i) {
    const auto& record = device.Records[i];
    // Items are numbered from 1 here, as on the command line.
    json.BeginObject().Key("item").Number(i + 1).Key("name").String(kItemNames[i]).Key("length");
    // A record that was never written gets null length, hex and text, so scripts can tell it apart
    // by null rather than by a length.
    if (record) {
      json.Number(record->size()).Key("hex").String(ToHex(*record));
      json.Key("text").String(RecordText(*record));
    } else {
      json.Null().Key("hex").Null().Key("text").Null();
    }
    json.EndObject();
  }
  json.EndArray().EndObject();
}

void WriteLatency(CJsonWriter& json, const BusState& bus) {
  json.BeginObject();
  // One key per operation in Operation value order, each holding its latency in ms.
  for (int i = 0; i < kOperationCount; ++i) json.Key(NameOf(static_cast<Operation>(i))).Number(bus.LatencyMs[i]);
  json.EndObject();
}

std::string LatencyText(const BusState& bus) {
  std::ostringstream out;
  out << "latency (ms):";
  for (int i = 0; i < kOperationCount; ++i) out << ' ' << NameOf(static_cast<Operation>(i)) << ' ' << bus.LatencyMs[i];
  return out.str();
}

std::string DeviceLine(const SimDevice& device, bool current) {
  std::ostringstream out;
  // The current device gets "* " and the others two spaces, so the columns line up.
  out << (current ? "* " : "  ") << "device " << device.Id << "  " << NameOf(device.State) << "  "
      << Upper(NameOf(device.Mode)) << "  records:";
  bool any = false;
  // Lists the 1-based items that hold a value, e.g. " 1 3", or " none" when no record is set.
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
int ShowDevice(CBusControl& bus, const std::optional<SimDevice>& device, const CArguments& args,
               const std::string& said) {
  // An empty device means the change failed and bus.Error() says why; the JSON form always writes
  // current as false because it is not worked out here.
  if (!device) return Failed(bus);
  if (args.Json()) {
    CJsonWriter json;
    WriteDevice(json, *device, false);
    std::cout << json.Text() << '\n';
  } else {
    std::cout << said << '\n';
  }
  return kExitOk;
}

int ShowDone(const CArguments& args, const std::string& said) {
  // In JSON the sentence is replaced by an object with ok set to true.
  std::cout << (args.Json() ? CJsonWriter().BeginObject().Key("ok").Bool(true).EndObject().Text() : said) << '\n';
  return kExitOk;
}

// ---- the commands -------------------------------------------------------------------

// What each number argument may be; the bus refuses the same bounds, but here the
// person at the terminal learns which argument and gets the usage line with it.
constexpr NumberRange kDeviceIds{1, kMaxDeviceId};
// Item numbers as the command line gives them, 1 to kRecordCount.
constexpr NumberRange kItems{1, kRecordCount};
// 0 is allowed because a count of 0 withdraws the fault.
constexpr NumberRange kFaultCounts{0, INT_MAX};
constexpr NumberRange kResetDelays{0, kMaxResetDelayMs};
constexpr NumberRange kLatencies{0, kMaxLatencyMs};

int RunAttach(CBusControl& bus, CArguments& args) {
  // Without --mode the device arrives in MASKROM; without --id, Attach takes the next free id.
  auto mode = args.WordOption("mode", "mode", DeviceModeNamed).value_or(DeviceMode::Maskrom);
  auto id = args.NumberOption("id", kDeviceIds);
  // Every argument is read before Refused() is checked, and kBadArguments makes main print the
  // problem with the usage line.
  if (args.Refused()) return kBadArguments;
  auto device = bus.Attach(mode, id);
  return ShowDevice(
      bus, device, args,
      device ? "attached device " + std::to_string(device->Id) + " in " + Upper(NameOf(device->Mode)) + " mode" : "");
}

int RunDetach(CBusControl& bus, CArguments& args) {
  if (args.Has("all")) {
    // --all and a device id exclude each other; on the --all path the id is never read.
    if (args.PositionalCount() > 0) args.Refuse("give a device id or --all, not both");
    if (args.Refused()) return kBadArguments;
    return bus.DetachAll() ? ShowDone(args, "detached every device") : Failed(bus);
  }
  auto id = args.NumberAt(0, "device id", kDeviceIds);
  if (args.Refused()) return kBadArguments;
  return bus.Detach(*id) ? ShowDone(args, "detached device " + std::to_string(*id)) : Failed(bus);
}

int RunList(CBusControl& bus, CArguments& args) {
  auto state = bus.Snapshot();
  if (!state) return Failed(bus);
  // Compared by address below, so only this entry of the snapshot gets the mark.
  const SimDevice* current = CurrentDevice(*state);
  if (args.Json()) {
    CJsonWriter json;
    json.BeginObject().Key("bus").String(bus.Folder()).Key("attached").Number(AttachedCount(*state));
    WriteLatency(json.Key("latency"), *state);
    json.Key("devices").BeginArray();
    for (const auto& device : state->Devices) WriteDevice(json, device, &device == current);
    std::cout << json.EndArray().EndObject().Text() << '\n';
    return kExitOk;
  }
  std::cout << "bus " << bus.Folder() << ": " << AttachedCount(*state) << " attached"
            << (current ? " (* marks the device Quendrix works on)" : "") << '\n';
  for (const auto& device : state->Devices) std::cout << DeviceLine(device, &device == current) << '\n';
  std::cout << LatencyText(*state) << '\n';
  return kExitOk;
}

int RunMode(CBusControl& bus, CArguments& args) {
  auto id = args.NumberAt(0, "device id", kDeviceIds);
  auto mode = args.WordAt(1, "mode", DeviceModeNamed);
  if (args.Refused()) return kBadArguments;
  // The sentence is built from the arguments, not from the answer; it is printed only when SetMode
  // succeeded.
  return ShowDevice(bus, bus.SetMode(*id, *mode), args,
                    "device " + std::to_string(*id) + " is in " + Upper(NameOf(*mode)) + " mode");
}

int RunRecords(CBusControl& bus, CArguments& args) {
  auto id = args.NumberAt(0, "device id", kDeviceIds);
  if (args.Refused()) return kBadArguments;
  auto state = bus.Snapshot();
  if (!state) return Failed(bus);
  // The records are read from a snapshot instead of through ChangeDevice, so an unknown id is
  // reported with this message and kExitFailed rather than through bus.Error().
  const SimDevice* device = FindDevice(*state, *id);
  if (!device) {
    std::cerr << "devsim: no device " << *id << " on the bus\n";
    return kExitFailed;
  }
  if (args.Json()) {
    CJsonWriter json;
    // Unlike ShowDevice, this works out whether the device is the current one.
    WriteDevice(json, *device, device == CurrentDevice(*state));
    std::cout << json.Text() << '\n';
    return kExitOk;
  }
  std::cout << "device " << device->Id << " (" << NameOf(device->State) << ", " << Upper(NameOf(device->Mode)) << ")\n";
  for (int i = 0; i < kRecordCount; ++i) {
    std::cout << "  " << i + 1 << ' ' << kItemNames[i] << ": ";
    const auto& record = device->Records[i];
    // Each record prints as its byte count, its hex and its readable text in quotes.
    if (record)
      std::cout << record->size() << " bytes  " << ToHex(*record) << "  \"" << RecordText(*record) << "\"\n";
    else
      std::cout << "never written\n";
  }
  return kExitOk;
}

// The bytes `record` sets: the text with its zero, the hex bytes, or none to erase.
std::optional<std::vector<uint8_t>> RecordBytes(CArguments& args) {
  // Each bool adds as 0 or 1, so the sum demands exactly one of the three; e.g. --text with
  // --erase sums to 2 and is refused.
  if (args.Has("text") + args.Has("hex") + args.Has("erase") != 1) {
    args.Refuse("give one of --text TEXT, --hex HEX or --erase");
    return std::nullopt;
  }
  // The copy runs one past size() to take the string's terminating zero, so --text AB sets 3
  // bytes: 0x41 0x42 0x00.
  if (auto text = args.Option("text")) return std::vector<uint8_t>(text->c_str(), text->c_str() + text->size() + 1);
  auto hex = args.Option("hex");
  // Only --erase is left, and nullopt here means erase, not failure; a refusal is told apart by
  // args.Refused().
  if (!hex) return std::nullopt;
  auto bytes = FromHex(CArguments::Lower(*hex));
  // A bad --hex refuses and also leaves bytes empty, so RunRecord stops at Refused() before the
  // empty value could be taken for an erase.
  if (!bytes) args.Refuse("--hex \"" + *hex + "\" is not hex bytes (two hex digits per byte)");
  return bytes;
}

int RunRecord(CBusControl& bus, CArguments& args) {
  auto id = args.NumberAt(0, "device id", kDeviceIds);
  auto item = args.NumberAt(1, "item", kItems);
  auto bytes = RecordBytes(args);
  if (args.Refused()) return kBadArguments;
  return ShowDevice(
      bus, bus.SetRecord(*id, *item, bytes), args,
      "device " + std::to_string(*id) + " record " + std::to_string(*item) + (bytes ? " written" : " erased"));
}

int RunFail(CBusControl& bus, CArguments& args) {
  auto id = args.NumberAt(0, "device id", kDeviceIds);
  auto op = args.WordAt(1, "operation", OperationNamed);
  // Defaults are kind fail and one call; a count of 0 is passed on to the bus, which withdraws the
  // fault.
  auto kind = args.WordOption("kind", "fault kind", FaultKindNamed).value_or(FaultKind::Fail);
  auto count = args.NumberOption("count", kFaultCounts).value_or(1);
  if (args.Refused()) return kBadArguments;
  // Combinations the bus refuses, such as a non-fail kind on an operation other than read, or any
  // fault on init, come back as kExitFailed with the bus's sentence.
  return ShowDevice(bus, bus.SetFault(*id, *op, kind, count), args,
                    "device " + std::to_string(*id) + ": the next " + std::to_string(count) + " " +
                        std::string(NameOf(*op)) + " call(s) " +
                        (kind == FaultKind::Fail ? "fail" : "are " + std::string(NameOf(kind))));
}

// A mode word, or "away": the device does not come back.
std::optional<std::optional<DeviceMode>> ModeAfterResetNamed(std::string_view word) {
  // An engaged outer optional holding an empty inner one, so "away" parses as a valid "no mode";
  // only an empty outer optional tells WordAt the word is unknown.
  if (word == "away") return std::optional<DeviceMode>();
  if (auto mode = DeviceModeNamed(word)) return mode;
  return std::nullopt;
}

int RunAfterReset(CBusControl& bus, CArguments& args) {
  auto id = args.NumberAt(0, "device id", kDeviceIds);
  auto mode = args.WordAt(1, "mode", ModeAfterResetNamed);
  // The 1500 ms default is the one the help line announces.
  auto delay = args.NumberOption("delay", kResetDelays).value_or(1500);
  if (args.Refused()) return kBadArguments;
  auto device = bus.SetAfterReset(*id, *mode, delay);
  return ShowDevice(bus, device, args,
                    device ? "device " + std::to_string(*id) + " after reset: " + AfterResetText(*device) : "");
}

int RunLatency(CBusControl& bus, CArguments& args) {
  // --profile and OPERATION MS exclude each other; with neither, the command only shows the
  // current latencies.
  if (args.Has("profile")) {
    if (args.PositionalCount() > 0) args.Refuse("give --profile or OPERATION MS, not both");
    auto profile = args.WordOption("profile", "latency profile", LatencyProfileNamed);
    if (args.Refused()) return kBadArguments;
    if (!bus.SetLatencies(*profile)) return Failed(bus);
  } else if (args.PositionalCount() > 0) {
    auto op = args.WordAt(0, "operation", OperationNamed);
    auto ms = args.NumberAt(1, "milliseconds", kLatencies);
    if (args.Refused()) return kBadArguments;
    if (!bus.SetLatency(*op, *ms)) return Failed(bus);
  }
  // After any change the latencies are read back from a fresh snapshot, so the output is what the
  // bus now holds.
  auto state = bus.Snapshot();
  if (!state) return Failed(bus);
  if (args.Json()) {
    CJsonWriter json;
    WriteLatency(json, *state);
    std::cout << json.Text() << '\n';
  } else {
    std::cout << LatencyText(*state) << '\n';
  }
  return kExitOk;
}

int RunClear(CBusControl& bus, CArguments& args) {
  // Clear replaces the whole state instead of changing it, which is what lets it repair a damaged
  // bus.
  return bus.Clear() ? ShowDone(args, "the bus " + bus.Folder() + " is empty") : Failed(bus);
}

// Declared ahead because kCommands names it while its body walks kCommands.
int RunHelp(CBusControl& bus, CArguments& args);

// Option and flag names each command accepts; they become the Rules in kCommands below.
constexpr std::string_view kAttachOptions[] = {"mode", "id"};
constexpr std::string_view kDetachFlags[] = {"all"};
constexpr std::string_view kRecordOptions[] = {"text", "hex"};
constexpr std::string_view kRecordFlags[] = {"erase"};
constexpr std::string_view kFailOptions[] = {"kind", "count"};
constexpr std::string_view kAfterResetOptions[] = {"delay"};
constexpr std::string_view kLatencyOptions[] = {"profile"};

// Help lists the commands in this order, and CommandNamed returns the first entry whose name
// matches.
constexpr Command kCommands[] = {
    {"attach",
     "attach [--mode msc|adb|maskrom|loader] [--id N]",
     "a device arrives (default MASKROM; --id brings back a known device with its records)",
     {.ValueOptions = kAttachOptions},
     RunAttach},
    {"detach",
     "detach ID | detach --all",
     "a device leaves the bus; its records stay",
     {.Flags = kDetachFlags, .MaxPositional = 1},
     RunDetach},
    {"list", "list", "every device, the one Quendrix works on marked *, and the latencies", {}, RunList},
    {"mode", "mode ID msc|adb|maskrom|loader", "changes a device's mode", {.MaxPositional = 2}, RunMode},
    {"records", "records ID", "a device's five records as hex and as text", {.MaxPositional = 1}, RunRecords},
    {"record",
     "record ID ITEM --text TEXT | --hex HEX | --erase",
     "sets a record (1 serial number, 2 Wi-Fi MAC, 3 LAN MAC, 4 Bluetooth MAC, 5 IMEI); text gets its zero",
     {.ValueOptions = kRecordOptions, .Flags = kRecordFlags, .MaxPositional = 2},
     RunRecord},
    {"fail",
     "fail ID OPERATION [--kind fail|corrupt|short|overcount] [--count N]",
     "the next N calls (default 1, 0 withdraws) of scan|info|firmware|boot|write|read|reset misbehave;"
     " corrupt, short and overcount are for read",
     {.ValueOptions = kFailOptions, .MaxPositional = 2},
     RunFail},
    {"after-reset",
     "after-reset ID msc|adb|maskrom|loader|away [--delay MS]",
     "where a reset device comes back, and when (default MSC after 1500 ms)",
     {.ValueOptions = kAfterResetOptions, .MaxPositional = 2},
     RunAfterReset},
    {"latency",
     "latency [--profile zero|realistic | OPERATION MS]",
     "shows or sets per-operation latencies (init scan info firmware boot write read reset)",
     {.ValueOptions = kLatencyOptions, .MaxPositional = 2},
     RunLatency},
    {"clear", "clear", "an empty bus (also repairs a damaged one)", {}, RunClear},
    {"help", "help", "this text", {}, RunHelp},
};

int RunHelp(CBusControl& bus, CArguments&) {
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

}  // namespace

int main(int argc, char** argv) {
  // Called before any bus file is opened or created.
  sys::ShareNewFilesWithGroup();
  // With no command word, or with "--help" or "-h", help runs.
  std::string_view name = argc > 1 ? argv[1] : "help";
  if (name == "--help" || name == "-h") name = "help";
  const Command* command = CommandNamed(name);
  if (!command) {
    std::cerr << "devsim: unknown command \"" << name << "\" (devsim help lists them)\n";
    return kExitUsage;
  }
  // The words after the command name; std::min covers argc of 1, where help runs with no words at
  // all.
  const std::vector<std::string_view> words(argv + std::min(argc, 2), argv + argc);
  CArguments args(words, command->Name, command->Rules);
  // The table's rules are checked before the bus is opened, so a malformed command line never
  // touches the bus folder.
  if (args.Refused()) return Usage(*command, args.Problem());
  // The bus is opened in a folder derived from the executable's own folder.
  CBusControl bus{CBusStore(CBusStore::FolderFor(sys::ExecutableFolder()))};
  int status = command->Run(bus, args);
  // kBadArguments means the command's own parsing refused an argument; it becomes the usage
  // message with the problem args recorded.
  return status == kBadArguments ? Usage(*command, args.Problem()) : status;
}
