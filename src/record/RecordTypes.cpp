/*
 * Maps the record's enums to the lowercase names stored in SQL, CSV and JSON and back, through one
 * constant table per enum, and maps items to and from their keys through the item table.
 * HolderState turns the result of the job holding an issued value into text for people.
 */
#include "record/RecordTypes.h"

#include <algorithm>
#include <iterator>

#include "items/ItemTable.h"

namespace record {
namespace {

// A fixed list of enum and name pairs, searched in order. Name gives an empty view for a value not
// listed; Parse gives nothing for a name not listed, and a name must match exactly, case included.
template <typename Enum, size_t N>
struct NameTable {
  std::array<std::pair<Enum, std::string_view>, N> Entries;

  std::string_view Name(Enum value) const {
    const auto found = std::find_if(Entries.begin(), Entries.end(), [&](const auto& e) { return e.first == value; });
    return found == Entries.end() ? std::string_view() : found->second;
  }
  std::optional<Enum> Parse(std::string_view name) const {
    const auto found = std::find_if(Entries.begin(), Entries.end(), [&](const auto& e) { return e.second == name; });
    // Were two entries to share a name, the first would win; each table here has distinct names.
    return found == Entries.end() ? std::nullopt : std::optional<Enum>(found->first);
  }
};

constexpr NameTable<JobKind, 2> kKinds{{{{JobKind::Write, "write"}, {JobKind::Read, "read"}}}};
constexpr NameTable<JobResult, 4> kResults{{{
    {JobResult::Pass, "pass"},
    {JobResult::Fail, "fail"},
    {JobResult::Aborted, "aborted"},
    {JobResult::Interrupted, "interrupted"},
}}};
constexpr NameTable<ValueState, 2> kStates{{{{ValueState::Reserved, "reserved"}, {ValueState::Written, "written"}}}};
// None's name is "", so NoteName(ValueNote::None) is empty and ParseNote("") yields None.
constexpr NameTable<ValueNote, 3> kNotes{{{
    {ValueNote::None, ""},
    {ValueNote::Rewrite, "rewrite"},
    {ValueNote::Rework, "rework"},
}}};
constexpr NameTable<ItemSource, 3> kSources{{{
    {ItemSource::Input, "input"},
    {ItemSource::Auto, "auto"},
    {ItemSource::File, "file"},
}}};

constexpr NameTable<LabelState, 4> kLabelStates{{{
    {LabelState::Pending, "pending"},
    {LabelState::Printed, "printed"},
    {LabelState::Failed, "failed"},
    {LabelState::Reprinted, "reprinted"},
}}};

constexpr NameTable<DeliveryState, 3> kDeliveryStates{{{
    {DeliveryState::Pending, "pending"},
    {DeliveryState::Delivered, "delivered"},
    {DeliveryState::Failed, "failed"},
}}};

}  // namespace

std::string_view ItemKey(ItemId item) { return ItemInfoOf(item).Key; }

// The whole key must match exactly; an unknown key gives nothing after one pass over the item
// table.
std::optional<ItemId> ItemFromKey(std::string_view key) {
  const auto& items = ItemTable();
  const auto found = std::find_if(items.begin(), items.end(), [&](const ItemInfo& info) { return info.Key == key; });
  return found == items.end() ? std::nullopt : std::optional<ItemId>(found->Id);
}
// Each of these is a plain lookup in its own table above.
std::string_view KindName(JobKind kind) { return kKinds.Name(kind); }
std::string_view ResultName(JobResult result) { return kResults.Name(result); }
std::string_view StateName(ValueState state) { return kStates.Name(state); }
std::string_view NoteName(ValueNote note) { return kNotes.Name(note); }
std::string_view SourceName(ItemSource source) { return kSources.Name(source); }
std::optional<JobKind> ParseKind(std::string_view name) { return kKinds.Parse(name); }
std::optional<JobResult> ParseResult(std::string_view name) { return kResults.Parse(name); }
std::optional<ValueState> ParseState(std::string_view name) { return kStates.Parse(name); }
std::optional<ValueNote> ParseNote(std::string_view name) { return kNotes.Parse(name); }
std::optional<ItemSource> ParseSource(std::string_view name) { return kSources.Parse(name); }
std::string_view LabelStateName(LabelState state) { return kLabelStates.Name(state); }
std::optional<LabelState> ParseLabelState(std::string_view name) { return kLabelStates.Parse(name); }
std::string_view DeliveryStateName(DeliveryState state) { return kDeliveryStates.Name(state); }
std::optional<DeliveryState> ParseDeliveryState(std::string_view name) { return kDeliveryStates.Parse(name); }

std::string HolderState(const IssuedHolder& holder) {
  // No result means the job has not finished.
  if (!holder.Result) return "still running";
  switch (*holder.Result) {
    case JobResult::Pass: return "passed";
    case JobResult::Interrupted: return "interrupted (it may be on a device)";
    case JobResult::Fail:
    // Fail and Aborted fall through to the shared text built from the stored name.
    case JobResult::Aborted: break;
  }
  // Gives "fail, retired (it may be on a device)" or "aborted, retired (it may be on a device)".
  return std::string(ResultName(*holder.Result)) + ", retired (it may be on a device)";
}

}  // namespace record
