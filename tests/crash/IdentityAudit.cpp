/*
 * Checks the production record against the simulated bus after crashes. The checks are: no value
 * on two devices, none on a device without being issued, each Auto range issued exactly up to its
 * saved Current, and each listed device holding every value of one passed job. CAudit appends
 * faults as text to the caller's vector instead of failing a test. AuditIdentities runs Jobs
 * first, since Complete looks passed jobs up in the map Jobs fills, then Devices, Range per item
 * and Complete per listed device. Device bytes are turned into text and passed through NormalValue
 * so they compare with the record's values.
 */
#include "crash/IdentityAudit.h"

#include <algorithm>
#include <map>
#include <optional>

#include "items/ItemAdvance.h"
#include "items/ItemTable.h"
#include "record/ValueForm.h"
#include "text/TextCodec.h"

namespace {

using record::JobResult;
using record::JobRow;

// Mac items become two uppercase hex digits per byte, e.g. bytes 0x0A 0xFF give "0AFF"; other
// items are text cut at the first zero byte.
std::string RecordText(const ItemInfo& info, const std::vector<uint8_t>& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t byte : bytes) {
    if (info.Form == ItemForm::Mac) {
      text += {kHex[byte >> 4], kHex[byte & 15]};
    } else if (byte == 0) {
      break;
    } else {
      text += static_cast<char>(byte);
    }
  }
  return text;
}

std::string Named(ItemId item, const std::string& value) { return std::string(ItemInfoOf(item).Key) + " " + value; }

// Pass and Interrupted jobs keep their values; any other result must have given them up.
bool Holds(const JobRow& job) { return job.Result == JobResult::Pass || job.Result == JobResult::Interrupted; }

class CAudit {
 public:
  CAudit(record::CProductionRecord& record, std::vector<std::string>& faults) : record_(record), faults_(faults) {}

  // The job holding the value, 0 when it is free; nothing when the record cannot tell.
  std::optional<int64_t> Holder(ItemId item, const std::string& value) {
    const auto holder = record_.FindIssued(item, value);
    if (!holder) {
      Fault("the record cannot tell whether " + Named(item, value) + " is issued: " + holder.error().Message);
      return std::nullopt;
    }
    return *holder ? (*holder)->Job : 0;
  }

  void Jobs() {
    record::JobQuery query;
    query.OldestFirst = true;
    query.Limit = record::JobQuery::kMaxPage;
    const auto read = record_.ForEachJob(query, [&](const JobRow& job) {
      // Rows are kept by id, so CheckJob runs in id order once every row is read, and Complete can
      // find a job later.
      jobs_[job.Id] = job;
      return true;
    });
    if (!read) Fault("the jobs cannot be read: " + read.error().Message);
    for (const auto& [id, job] : jobs_) CheckJob(job);
  }

  void Devices(const devsim::BusState& bus) {
    std::map<std::pair<ItemId, std::string>, int> seenOn;
    for (const devsim::SimDevice& device : bus.Devices) {
      const record::DeviceValues values = DeviceIdentity(device);
      for (const ItemInfo& info : ItemTable()) {
        const auto& value = values[ItemIndex(info.Id)];
        if (!value) continue;
        // emplace keeps the first device seen with a value; a second device with the same item and
        // value fails to insert and is reported together with the first.
        const auto [first, fresh] = seenOn.emplace(std::make_pair(info.Id, *value), device.Id);
        if (!fresh) {
          Fault(Named(info.Id, *value) + " is on devices " + std::to_string(first->second) + " and " +
                std::to_string(device.Id));
        }
        if (Holder(info.Id, *value) == 0) {
          Fault(Named(info.Id, *value) + " is on device " + std::to_string(device.Id) + " but not issued");
        }
      }
    }
  }

  // Replays the saved range from Start for CountWhenStored values; every value walked before
  // Current is reached must be issued, and from Current on none may be. E.g. with ten values and
  // three advances before Current, three must be issued and seven, Current included, must be free.
  void Range(ItemId item, const ItemSetting& saved) {
    if (saved.Selected == 0 || saved.Source() != ItemSource::Auto) return;
    ItemSetting walk = saved;
    walk.Current = saved.Start;
    walk.Left = saved.CountWhenStored;
    for (bool beforeCurrent = true; walk.Left > 0; AdvanceItem(item, walk)) {
      // Once Current is met the flag stays false, even if a later value repeats it.
      beforeCurrent = beforeCurrent && walk.Current != saved.Current;
      const std::string value = record::NormalValue(item, text::ToUtf8(walk.Current));
      const std::optional<int64_t> holder = Holder(item, value);
      if (beforeCurrent && holder == 0) Fault(Named(item, value) + " was passed over but is not issued");
      // value_or(0) skips values whose holder could not be read, since that has already been
      // reported as a fault.
      if (!beforeCurrent && holder.value_or(0) != 0) {
        Fault(Named(item, value) + " is issued to job " + std::to_string(*holder) + " but not passed over");
      }
    }
  }

  // The device's DS serial picks the job; every item must then match that passed job's issued
  // value, and an item the job did not issue counts as a mismatch.
  void Complete(const devsim::SimDevice& device) {
    const std::string name = "device " + std::to_string(device.Id);
    const record::DeviceValues values = DeviceIdentity(device);
    const auto& serial = values[ItemIndex(ItemId::DS)];
    const std::optional<int64_t> holder = serial ? Holder(ItemId::DS, *serial) : std::nullopt;
    const auto job = holder ? jobs_.find(*holder) : jobs_.end();
    if (job == jobs_.end() || job->second.Result != JobResult::Pass) {
      Fault(name + " holds no serial number of a passed job");
      return;
    }
    for (const ItemInfo& info : ItemTable()) {
      const auto& issued = job->second.Values[ItemIndex(info.Id)];
      if (!issued || values[ItemIndex(info.Id)] != issued->Value) {
        Fault(name + " does not hold job " + std::to_string(job->first) + "'s " + info.Key + " value");
      }
    }
  }

 private:
  // Every job needs a result, and only write jobs are checked for values. A job that gave a value
  // up may see a later job hold it: a failed job 4 whose value job 7 holds is fine, but job 3 or
  // job 4 holding it is a fault.
  void CheckJob(const JobRow& job) {
    const std::string name = "job " + std::to_string(job.Id);
    if (!job.Result) Fault(name + " has no result");
    if (job.Kind != record::JobKind::Write) return;
    for (const auto& value : job.Values) {
      if (!value) continue;
      const std::optional<int64_t> holder = Holder(value->Item, value->Value);
      // An unreadable holder was already reported as a fault.
      if (!holder) continue;
      if (Holds(job) && *holder != job.Id) {
        Fault(name + " (" + std::string(record::ResultName(*job.Result)) + ") does not hold " +
              Named(value->Item, value->Value));
      }
      if (job.Result && !Holds(job) && *holder != 0 && *holder <= job.Id) {
        Fault(name + " (" + std::string(record::ResultName(*job.Result)) + ") did not give up " +
              Named(value->Item, value->Value));
      }
    }
  }

  void Fault(std::string line) { faults_.push_back(std::move(line)); }

  record::CProductionRecord& record_;
  std::vector<std::string>& faults_;
  std::map<int64_t, JobRow> jobs_;
};

}  // namespace

record::DeviceValues DeviceIdentity(const devsim::SimDevice& device) {
  record::DeviceValues values;
  for (const ItemInfo& info : ItemTable()) {
    // Records are indexed by the item's Code less one, so Code 1 is slot 0; a missing record
    // leaves that item empty.
    const auto& bytes = device.Records[static_cast<size_t>(info.Code - 1)];
    if (bytes) values[ItemIndex(info.Id)] = record::NormalValue(info.Id, RecordText(info, *bytes));
  }
  return values;
}

std::vector<std::string> AuditIdentities(record::CProductionRecord& record, const devsim::BusState& bus,
                                         const std::array<ItemSetting, kItemCount>& items,
                                         const std::vector<int>& complete) {
  std::vector<std::string> faults;
  CAudit audit(record, faults);
  audit.Jobs();
  audit.Devices(bus);
  for (const ItemInfo& info : ItemTable()) audit.Range(info.Id, items[ItemIndex(info.Id)]);
  // Only listed devices must be complete; every other device is checked only by Devices.
  for (const devsim::SimDevice& device : bus.Devices) {
    if (std::find(complete.begin(), complete.end(), device.Id) != complete.end()) audit.Complete(device);
  }
  return faults;
}
