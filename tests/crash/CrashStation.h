#pragma once

#include <array>
#include <memory>
#include <string>

#include "items/ItemSetting.h"
#include "record/ProductionRecord.h"
#include "support/bus/BusStation.h"

// A station of the crash tests as a restart finds it: its config.ini and its bus kept in
// folders of their own, so that a station process started again meets what the one before
// left on disk. Every item Auto, from a range of ten values unless given (the first values
// BusStation names), Auto mode on.
struct CrashStationFiles {
  std::string Bus;     // the simulated bus's folder
  std::string Config;  // the station's config.ini
};

// The station name the crash tests record their jobs under.
inline constexpr char kCrashStationName[] = "crash station";

// Writes the station's config.ini at `files.Config` from the shipped one, each range
// `rangeSize` values long; false when it cannot be loaded or saved.
[[nodiscard]] bool WriteCrashStationConfig(const CrashStationFiles& files, int32_t rangeSize = 10);

// Starts `station` as the program starts: its settings from the station's config.ini, a
// short monitor pause, the window armed, and the record at `location` opened and recovered
// (MarkInterruptedJobs), for the caller to hand to the jobs (CStationRecord::Adopt). Null,
// with the reason in `error`, when something does not start.
[[nodiscard]] std::unique_ptr<record::CProductionRecord> StartCrashStation(BusStation& station,
                                                                           const CrashStationFiles& files,
                                                                           const std::string& location,
                                                                           std::string& error);

// Lets the monitor find the device on the bus and write it as Auto mode does; waits until
// the job has its result. True when it passed (or found the device provisioned already).
[[nodiscard]] bool WriteArrivingDevice(BusStation& station);

// The station's item settings as its config.ini holds them now; false when it does not load.
[[nodiscard]] bool ReadSavedItems(const CrashStationFiles& files, std::array<ItemSetting, kItemCount>& items);
