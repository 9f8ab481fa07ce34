#pragma once

#include <array>
#include <cstdint>

#include "items/ItemId.h"
#include "record/RecordTypes.h"

struct JobContext;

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
  int64_t ResumedJob = 0;  // an interrupted job the device holds part of, written again
};

// Looks at the device before the job writes:
// - a device that holds all the values of a job that never ended was finished by it: that
//   job passed after all, and nothing is written;
// - a device that holds some of them is written with that job's values, never a new set
//   (the job values change to that job's);
// - in Auto mode, a device whose serial number a passed job issued, and whose records hold
//   every other value of that job, each read and equal, came back (after the restart this
//   station gave it): nothing is written. One that holds less is written anew with this
//   job's values, and a line says so;
// - a value the device holds already is written again as a rewrite; a value issued to
//   another device is written only when the operator says Yes to writing it anyway (a
//   board whose storage was replaced), as a rework.
// Job thread.
[[nodiscard]] DeviceHistory ReadDeviceHistory(JobContext& ctx);
