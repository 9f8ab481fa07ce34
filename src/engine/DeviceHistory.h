#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "items/ItemId.h"
#include "port/MessageLine.h"
#include "record/RecordTypes.h"
#include "text/SafeFormat.h"

struct JobValues;
namespace record {
class CProductionRecord;
}

// What a write job does with the device in front of it, decided after the loader step and
// before anything is written, from the device's own records and the production record.
struct DeviceHistory {
  enum class Verdict {
    Write,               // write the job's values (with Notes)
    AlreadyProvisioned,  // the device holds a complete identity on file: write nothing
    Refused,             // the operator declined to write a value issued to another device
    Failed,              // the record could not be asked or written; the operator was told
  };
  Verdict Outcome = Verdict::Write;
  std::array<record::ValueNote, kItemCount> Notes{};  // why a value is written again
  int64_t ResumedJob = 0;                             // an interrupted job the device holds part of, written again
  // Each record read from the device, in reading order: its value (empty for an empty
  // record), or none when it could not be read.
  std::vector<std::pair<ItemId, std::optional<std::u16string>>> Held;
};

// What the history asks of the job around it.
struct HistoryCalls {
  // The device's record of an item: its value (empty for an empty record), or none when the
  // read failed.
  std::function<std::optional<std::u16string>(ItemId)> ReadRecord;
  // Whether the operator says Yes to writing `value` as `item`, which `holder`'s job was
  // issued already.
  std::function<bool(ItemId item, const std::u16string& value, const record::IssuedHolder& holder)> WriteIssuedAnyway;
  // A message line: a language key used as a format with its arguments.
  std::function<void(const char16_t* key, std::initializer_list<text::FormatArg> args, LineStyle style)> Say;
};

// Looks at the device before the job writes `values` (auto: Auto mode is on):
// - a device that holds all the values of a job that never ended was finished by it: that
//   job passed after all, and nothing is written;
// - a device that holds some of them is written with that job's values, never a new set
//   (`values` change to that job's; the caller shows them);
// - in Auto mode, a device whose serial number a passed job issued, and whose records hold
//   every other value of that job, each read and equal, came back (after the restart this
//   station gave it): nothing is written. One that holds less is written anew with this
//   job's values, and a line says so;
// - a value the device holds already is written again as a rewrite; a value issued to
//   another device is written only when the operator says Yes to writing it anyway (a
//   board whose storage was replaced), as a rework.
// A null record fails the history. Job thread.
[[nodiscard]] DeviceHistory ReadDeviceHistory(record::CProductionRecord* record, JobValues& values, bool autoMode,
                                              const HistoryCalls& calls);

// What the history read from the device as one run-log line, each record by its name in
// the production record: "Device holds: sn=SN0001, wifi_mac=-, bt_mac=unreadable." ("-" an
// empty record). Empty when nothing was read.
[[nodiscard]] std::string HeldRecordsLine(const DeviceHistory& history);
