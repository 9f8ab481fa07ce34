#include "engine/DeviceHistory.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/JobValues.h"
#include "items/ItemTable.h"
#include "record/ProductionRecord.h"
#include "record/ValueForm.h"
#include "text/TextCodec.h"

namespace {

using Verdict = DeviceHistory::Verdict;

// One look at a device: what the steps below share while they settle the history.
struct Reading {
  record::CProductionRecord& Record;
  JobValues& Values;
  const bool AutoMode;
  const HistoryCalls& Calls;
  DeviceHistory History;

  // The device's record of an item in the record's normal form, noted in History; none
  // when it is empty or cannot be read.
  std::optional<std::string> ReadHeld(ItemId id) {
    std::optional<std::u16string> value = Calls.ReadRecord(id);
    History.Held.emplace_back(id, value);
    if (!value || value->empty()) return std::nullopt;
    return record::NormalValue(id, text::ToUtf8(*value));
  }
};

// The records that tell this device's history: those of the job's Input items, and in
// Auto mode every item of the job (a device that comes back is known by its whole
// identity). An item whose record cannot be read, or is empty, holds nothing.
record::DeviceValues ReadDeviceValues(Reading& r) {
  record::DeviceValues device;
  for (const ItemInfo& info : ItemTable()) {
    const bool tells = r.AutoMode || r.Values.SourceOf(info.Id) == ItemSource::Input;
    if (r.Values.IsSelected(info.Id) && tells) device[ItemIndex(info.Id)] = r.ReadHeld(info.Id);
  }
  return device;
}

std::u16string JobText(int64_t job) { return text::FromAscii(std::to_string(job)); }

// The steps below answer whether they settled the history. A record call that fails
// settles it as failed, with the record's problem in an error line.
bool Fail(Reading& r, const std::string& problem) {
  r.Calls.Say(u"IDS_ERROR_RECORD_WRITE", {text::FromUtf8(problem)}, LINE_ERROR);
  r.History.Outcome = Verdict::Failed;
  return true;
}

// A device left attached across a crash holds values of a job that never ended.
bool Recover(Reading& r, const record::DeviceValues& device) {
  const auto found = r.Record.FindInterruptedMatch(device);
  if (!found) return Fail(r, found.error().Message);
  const std::optional<record::RecoveryMatch>& match = *found;
  if (!match) return false;
  if (match->Complete) {
    if (auto completed = r.Record.CompleteRecovered(match->Job); !completed) return Fail(r, completed.error().Message);
    r.History.Outcome = Verdict::AlreadyProvisioned;
    return true;
  }
  if (auto resumed = r.Record.ResumeInterrupted(match->Job); !resumed) return Fail(r, resumed.error().Message);
  r.Values.Selected = 0;
  for (const record::JobValue& value : match->Values) {
    r.Values[value.Item] = text::FromUtf8(value.Value);
    r.Values.Selected |= ItemInfoOf(value.Item).Bit;
  }
  r.History.ResumedJob = match->Job;
  return true;
}

// The device's value of every item the job holds: those of the items in `read` as they
// were read already (an unreadable one stays unread), the others read now (an item the job
// wrote that this job does not select).
record::DeviceValues ReadJobItems(Reading& r, const record::JobRow& job, uint32_t read, record::DeviceValues device) {
  for (const std::optional<record::JobValue>& value : job.Values) {
    if (!value || (read & ItemInfoOf(value->Item).Bit) != 0) continue;
    if (std::optional<std::string> held = r.ReadHeld(value->Item)) device[ItemIndex(value->Item)] = std::move(held);
  }
  return device;
}

// Whether the device holds every value of the job, each read and equal. A record that is
// empty or could not be read holds nothing: it never stands for the job's value.
bool HoldsJob(const record::DeviceValues& device, const record::JobRow& job) {
  return std::all_of(job.Values.begin(), job.Values.end(), [&](const std::optional<record::JobValue>& value) {
    return !value || device[ItemIndex(value->Item)] == value->Value;
  });
}

// The passed job that issued `serial`, or none: the serial number is not issued, or only
// reserved by a job that never ended (Recover looks at those).
// False with the record's message when a call fails.
bool FindIssuer(record::CProductionRecord& record, const std::string& serial, std::optional<record::JobRow>& issuer,
                std::string& problem) {
  const auto holder = record.FindIssued(ItemId::DS, serial);
  if (!holder) {
    problem = holder.error().Message;
    return false;
  }
  if (!*holder || !(*holder)->Passed()) return true;
  const auto jobs = record.SearchJobs(serial, record::JobQuery::kMaxPage);
  if (!jobs) {
    problem = jobs.error().Message;
    return false;
  }
  const int64_t job = (*holder)->Job;
  const auto found = std::find_if(jobs->begin(), jobs->end(), [&](const record::JobRow& row) { return row.Id == job; });
  if (found != jobs->end()) issuer = *found;
  return true;
}

// In Auto mode, the device came back after the restart this station gave it: its serial
// number was issued by a job that passed, and it holds every other value of that job too.
// A device that holds less (a failed job's values went to another device since, or a
// record is empty or unreadable) is not that device: it is written anew with this job's
// values, and the operator is told.
bool CameBack(Reading& r, const record::DeviceValues& device) {
  const std::optional<std::string>& serial = device[ItemIndex(ItemId::DS)];
  if (!serial || !r.AutoMode) return false;
  std::optional<record::JobRow> issuer;
  std::string problem;
  if (!FindIssuer(r.Record, *serial, issuer, problem)) return Fail(r, problem);
  if (!issuer) return false;
  // In Auto mode ReadDeviceValues read every item the job selects.
  if (!HoldsJob(ReadJobItems(r, *issuer, r.Values.Selected, device), *issuer)) {
    r.Calls.Say(u"IDS_INFO_IDENTITY_INCOMPLETE", {text::FromUtf8(*serial), JobText(issuer->Id)}, LINE_NOTE);
    return false;
  }
  r.History.Outcome = Verdict::AlreadyProvisioned;
  return true;
}

// A value the device does not hold yet, which another device may.
bool CheckNewValue(Reading& r, ItemId id) {
  const std::u16string& value = r.Values[id];
  const auto found = r.Record.FindIssued(id, text::ToUtf8(value));
  if (!found) return Fail(r, found.error().Message);
  const std::optional<record::IssuedHolder>& holder = *found;
  if (!holder) return false;
  if (r.Calls.WriteIssuedAnyway(id, value, *holder)) {
    r.History.Notes[ItemIndex(id)] = record::ValueNote::Rework;
    return false;
  }
  r.Calls.Say(u"IDS_ERROR_VALUE_ISSUED", {value}, LINE_ERROR);
  r.History.Outcome = Verdict::Refused;
  return true;
}

// Each Input value the job writes: held by the device already, or new to it. (Auto values
// issued before were passed over when the job was prepared.)
bool CheckValues(Reading& r, const record::DeviceValues& device) {
  for (const ItemInfo& info : ItemTable()) {
    if (!r.Values.IsSelected(info.Id) || r.Values.SourceOf(info.Id) != ItemSource::Input) continue;
    const std::string value = record::NormalValue(info.Id, text::ToUtf8(r.Values[info.Id]));
    if (device[ItemIndex(info.Id)] == value) {
      r.History.Notes[ItemIndex(info.Id)] = record::ValueNote::Rewrite;
    } else if (CheckNewValue(r, info.Id)) {
      return true;
    }
  }
  return false;
}

}  // namespace

DeviceHistory ReadDeviceHistory(record::CProductionRecord* record, JobValues& values, bool autoMode,
                                const HistoryCalls& calls) {
  if (!record) {
    DeviceHistory failed;
    failed.Outcome = Verdict::Failed;
    return failed;
  }
  Reading r{*record, values, autoMode, calls, {}};
  const record::DeviceValues device = ReadDeviceValues(r);
  if (!Recover(r, device) && !CameBack(r, device)) (void)CheckValues(r, device);
  return std::move(r.History);
}

std::string HeldRecordsLine(const DeviceHistory& history) {
  std::string line;
  for (const auto& [id, value] : history.Held) {
    line += line.empty() ? "Device holds: " : ", ";
    line += ItemInfoOf(id).Key;
    line += '=';
    line += !value ? "unreadable" : value->empty() ? "-" : text::ToUtf8(*value);
  }
  return line.empty() ? line : line + ".";
}
