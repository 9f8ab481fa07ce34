/*
 * Converts a BusState to and from the line text the store keeps. FormatBusState writes the header,
 * both counters, all eight latencies and then one block per device, ending each block with "end".
 * ParseBusState reads line by line: the header must come first, lines inside an open device block
 * go to ParseDeviceLine, and all other lines go to ParseBusLine. Any unknown key, wrong word
 * count, out-of-range number, duplicate id, unclosed block or missing final newline rejects the
 * whole text. A text that parses then has its counters raised past every id and sequence its
 * devices use.
 */
#include "bus/BusText.h"

#include <algorithm>
#include <limits>
#include <set>
#include <sstream>

#include "text/Digits.h"

namespace devsim {
namespace {

constexpr std::string_view kHeader = "devsim-bus 1";

// Runs of spaces, tabs and carriage returns all separate words, so "fault  read\r" gives {"fault",
// "read"}. A blank line gives no words, and ParseBusState skips it.
std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t start = line.find_first_not_of(" \t\r", pos);
    if (start == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t\r", start);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    pos = end;
  }
  return words;
}

// A word that does not parse and a value outside [min, max] both give nullopt, so callers handle
// both cases with one check.
template <typename Number>
std::optional<Number> NumberIn(std::string_view word, Number min, Number max) {
  const std::optional<Number> value = text::ParseWholeNumber<Number>(word);
  return value && *value >= min && *value <= max ? value : std::nullopt;
}

// Faults are written in vector order. Records are written only when they were written to the
// device, numbered from 1. An absent after-reset mode is spelled "away".
void FormatDevice(std::ostringstream& out, const SimDevice& device) {
  out << "device " << device.Id << '\n'
      << "state " << NameOf(device.State) << '\n'
      << "mode " << NameOf(device.Mode) << '\n'
      << "seq " << device.AttachSeq << '\n'
      << "return-at " << device.ReturnAtMs << '\n'
      << "after-reset " << (device.ModeAfterReset ? NameOf(*device.ModeAfterReset) : "away") << ' '
      << device.ResetDelayMs << '\n';
  for (const auto& fault : device.Faults)
    out << "fault " << NameOf(fault.Op) << ' ' << NameOf(fault.Kind) << ' ' << fault.Remaining << '\n';
  for (int i = 0; i < kRecordCount; ++i)
    if (device.Records[i]) out << "record " << i + 1 << ' ' << ToHex(*device.Records[i]) << '\n';
  out << "end\n";
}

// Reads the lines of one device block into `device`; false on anything unexpected.
bool ParseDeviceLine(const std::vector<std::string_view>& w, SimDevice& device) {
  // ParseBusState skips blank lines, so w is never empty here. Lines may repeat: a later state,
  // mode or record line overwrites an earlier one, while each fault line adds another fault.
  const std::string_view key = w[0];
  if (key == "state" && w.size() == 2) {
    auto presence = PresenceNamed(w[1]);
    if (!presence) return false;
    device.State = *presence;
  } else if (key == "mode" && w.size() == 2) {
    auto mode = DeviceModeNamed(w[1]);
    if (!mode) return false;
    device.Mode = *mode;
  } else if (key == "seq" && w.size() == 2) {
    // Capping at half the type's range leaves room for the +1 in SettleCounters.
    auto seq = NumberIn<uint64_t>(w[1], 0, std::numeric_limits<uint64_t>::max() / 2);
    if (!seq) return false;
    device.AttachSeq = *seq;
  } else if (key == "return-at" && w.size() == 2) {
    auto at = NumberIn<int64_t>(w[1], 0, std::numeric_limits<int64_t>::max() / 2);
    if (!at) return false;
    device.ReturnAtMs = *at;
  } else if (key == "after-reset" && w.size() == 3) {
    // The delay is checked first. Then "away" clears the after-reset mode, and any other word must
    // name a mode.
    auto delay = NumberIn<int>(w[2], 0, kMaxResetDelayMs);
    if (!delay) return false;
    if (w[1] == "away") {
      device.ModeAfterReset.reset();
    } else {
      device.ModeAfterReset = DeviceModeNamed(w[1]);
      if (!device.ModeAfterReset) return false;
    }
    device.ResetDelayMs = *delay;
  } else if (key == "fault" && w.size() == 4) {
    auto op = OperationNamed(w[1]);
    auto kind = FaultKindNamed(w[2]);
    // A fault that is used up is erased by ConsumeFault, so a remaining count of 0 never appears
    // in a well-formed state.
    auto remaining = NumberIn<int>(w[3], 1, std::numeric_limits<int>::max());
    if (!op || !kind || !remaining) return false;
    device.Faults.push_back({*op, *kind, *remaining});
  } else if (key == "record" && w.size() == 3) {
    auto item = NumberIn<int>(w[1], 1, kRecordCount);
    auto bytes = FromHex(w[2]);
    // FromHex turns "" into an empty vector, so emptiness is checked separately. WriteRecord never
    // stores fewer than one byte, and ReadBackBytes relies on the record having a last byte.
    if (!item || !bytes || bytes->empty() || bytes->size() > kRecordCapacity) return false;
    device.Records[*item - 1] = std::move(*bytes);
  } else {
    return false;
  }
  return true;
}

bool ParseBusLine(const std::vector<std::string_view>& w, BusState& bus) {
  if (w[0] == "next-id" && w.size() == 2) {
    // The upper bound is one past the highest id, so NextId may point just beyond the largest
    // device id allowed.
    auto id = NumberIn<int>(w[1], 1, kMaxDeviceId + 1);
    if (!id) return false;
    bus.NextId = *id;
  } else if (w[0] == "next-seq" && w.size() == 2) {
    auto seq = NumberIn<uint64_t>(w[1], 1, std::numeric_limits<uint64_t>::max() / 2);
    if (!seq) return false;
    bus.NextSeq = *seq;
  } else if (w[0] == "latency" && w.size() == 3) {
    auto op = OperationNamed(w[1]);
    auto ms = NumberIn<int>(w[2], 0, kMaxLatencyMs);
    if (!op || !ms) return false;
    bus.LatencyMs[static_cast<int>(*op)] = *ms;
  } else {
    return false;
  }
  return true;
}

// Counters must stay ahead of what the devices already use, whatever the file said.
void SettleCounters(BusState& bus) {
  // Raises NextId and NextSeq past what the devices use. For example, "next-id 2" in a file that
  // holds device 5 ends up with NextId 6, so a new device never reuses an id.
  for (const auto& device : bus.Devices) {
    bus.NextId = std::max(bus.NextId, device.Id + 1);
    bus.NextSeq = std::max(bus.NextSeq, device.AttachSeq + 1);
  }
}

}  // namespace

// Each byte becomes two lower-case digits, so {0x0A, 0xFF} gives "0aff".
std::string ToHex(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (uint8_t byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0f];
  }
  return hex;
}

std::optional<std::vector<uint8_t>> FromHex(std::string_view hex) {
  // Odd lengths are refused before any pair is read. Each pair is then parsed in base 16.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const std::optional<uint8_t> byte = text::ParseWholeNumber<uint8_t>(hex.substr(i, 2), 16);
    if (!byte) return std::nullopt;
    bytes.push_back(*byte);
  }
  return bytes;
}

std::string FormatBusState(const BusState& bus) {
  std::ostringstream out;
  out << kHeader << '\n' << "next-id " << bus.NextId << '\n' << "next-seq " << bus.NextSeq << '\n';
  // All eight latencies are written, zeros included, so the same state always gives the same text.
  // Transact compares these texts to decide whether to save.
  for (int i = 0; i < kOperationCount; ++i)
    out << "latency " << NameOf(static_cast<Operation>(i)) << ' ' << bus.LatencyMs[i] << '\n';
  for (const auto& device : bus.Devices) FormatDevice(out, device);
  return out.str();
}

std::optional<BusState> ParseBusState(std::string_view text) {
  BusState bus;
  std::set<int> ids;
  SimDevice* open = nullptr;
  bool headerSeen = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // FormatBusState ends every line with '\n', so a text without a final newline is refused.
    if (end == std::string_view::npos) return std::nullopt;  // a cut-off last line
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    auto words = SplitWords(line);
    if (words.empty()) continue;
    if (!headerSeen) {
      // The whole line is compared, not just its words, so the header must match exactly, with no
      // trailing spaces or "\r".
      if (line != kHeader) return std::nullopt;
      headerSeen = true;
    } else if (open) {
      // Inside a block only "end" closes it. A "device" line there is treated as a device line and
      // is refused.
      if (words.size() == 1 && words[0] == "end")
        open = nullptr;
      else if (!ParseDeviceLine(words, *open))
        return std::nullopt;
    } else if (words[0] == "device" && words.size() == 2) {
      auto id = NumberIn<int>(words[1], 1, kMaxDeviceId);
      // The set catches a second block with the same id.
      if (!id || !ids.insert(*id).second) return std::nullopt;
      bus.Devices.push_back({});
      // This pointer into Devices is used only until the block's "end", and no push_back happens
      // while a block is open, so a reallocation never leaves it dangling.
      open = &bus.Devices.back();
      open->Id = *id;
    } else if (!ParseBusLine(words, bus)) {
      return std::nullopt;
    }
  }
  // An empty or blank-only text has no header and is refused. So is a text whose last block has no
  // "end".
  if (!headerSeen || open) return std::nullopt;
  SettleCounters(bus);
  return bus;
}

}  // namespace devsim
