/*
 * Parses a ZPL printer's ~HS answer. Frames cuts out the text between each STX and the ETX after
 * it, up to three frames, and Fields splits a frame at its commas. IsCompleteHostStatus only
 * counts the frames. ReadHostStatus then checks the flags in kFlags order and answers the first
 * one set, or Printed when none is.
 */
#include "label/HostStatus.h"

#include <array>
#include <string>
#include <vector>

namespace label {
namespace {

constexpr char kStx = '\x02', kEtx = '\x03';
constexpr size_t kFrames = 3;

// The frames' texts, up to three; fewer when the answer is not through yet.
std::vector<std::string_view> Frames(std::string_view answer) {
  std::vector<std::string_view> frames;
  size_t at = 0;
  while (frames.size() < kFrames) {
    const auto start = answer.find(kStx, at);
    if (start == std::string_view::npos) break;
    // Searching from start + 1 pairs each STX with the first ETX after it; an STX with no ETX yet
    // ends the scan, so a partial answer counts fewer frames.
    const auto end = answer.find(kEtx, start + 1);
    if (end == std::string_view::npos) break;
    frames.push_back(answer.substr(start + 1, end - start - 1));
    at = end + 1;
  }
  return frames;
}

std::vector<std::string_view> Fields(std::string_view frame) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  // A frame with no comma gives one field, the whole frame; "1,0," gives "1", "0" and a last empty
  // field.
  for (auto comma = frame.find(','); comma != std::string_view::npos; comma = frame.find(',', at)) {
    fields.push_back(frame.substr(at, comma - at));
    at = comma + 1;
  }
  fields.push_back(frame.substr(at));
  return fields;
}

struct Flag {
  size_t Frame;
  size_t Field;
  PrinterState Fault;
};

// Checked in this order: the first flag set names the fault.
constexpr Flag kFlags[] = {
    {0, 1, PrinterState::PaperOut},  // paper out
    {1, 3, PrinterState::PaperOut},  // ribbon out
    {1, 2, PrinterState::HeadOpen},  // head up
    {0, 2, PrinterState::Paused},    // paused
};

}  // namespace

bool IsCompleteHostStatus(std::string_view answer) { return Frames(answer).size() == kFrames; }

std::optional<PrinterState> ReadHostStatus(std::string_view answer) {
  const auto frames = Frames(answer);
  if (frames.size() != kFrames) return std::nullopt;
  // Only the first two frames carry flags, so the third is required but never split.
  const std::array<std::vector<std::string_view>, 2> fields = {Fields(frames[0]), Fields(frames[1])};
  // The highest fields read are frame 0's field 2 and frame 1's field 3, so these sizes keep every
  // kFlags lookup in range.
  if (fields[0].size() < 3 || fields[1].size() < 4) return std::nullopt;
  for (const Flag& flag : kFlags) {
    const std::string_view value = fields[flag.Frame][flag.Field];
    // A flag reached before any set one that is not exactly "0" or "1" makes the whole answer
    // unreadable.
    if (value != "0" && value != "1") return std::nullopt;
    if (value == "1") return flag.Fault;
  }
  return PrinterState::Printed;
}

}  // namespace label
