#pragma once

#include <array>
#include <string>
#include <vector>

#include "bus/BusModel.h"
#include "items/ItemSetting.h"
#include "record/ProductionRecord.h"

// What the devices on a bus and the production record say about every identity value,
// checked against the record's guarantee after crashes and failures:
// - no value is on two devices, and every value on a device is issued;
// - every job has a result (the recovery ran), a passed or interrupted job holds each of its
//   values, a failed or stopped one gave them up (or a later job holds them again);
// - each Auto item's range, from its start up to the station's Current, holds only issued
//   values (none was passed over for nothing) and none from Current on is issued (the
//   station hands them out next);
// - each device of `complete` holds all five values of one passed job.
// `items` are the station's item settings as saved. Answers one line per fault; none when
// everything holds. Any thread, with the record to itself.
std::vector<std::string> AuditIdentities(record::CProductionRecord& record, const devsim::BusState& bus,
                                         const std::array<ItemSetting, kItemCount>& items,
                                         const std::vector<int>& complete);

// A device's records in the record's normal form, by item; an item never written is empty.
record::DeviceValues DeviceIdentity(const devsim::SimDevice& device);
