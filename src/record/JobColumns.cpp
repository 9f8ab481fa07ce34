/*
 * Maps each JobField to a column name and a function that turns that field of a JobRow into text,
 * kept in one constexpr table whose position i holds field i. A compile-time check enforces that
 * order, so InfoOf can index the table by the field's value. JobColumnName and JobColumnText both
 * go through that lookup. A Value column instead takes its name from its item's key and its text
 * from the row's value slot for that item.
 */
#include "record/JobColumns.h"

#include <string_view>

#include "record/JobRowText.h"

namespace record {
namespace {

struct FieldInfo {
  JobField Field;
  std::string_view Name;  // none for a Value column: it goes by its item's key
  // Gets the column's item as well; only the Value entry reads it.
  std::string (*Text)(const JobRow& row, ItemId item);
};

constexpr FieldInfo kFields[] = {
    {JobField::Job, "job", [](const JobRow& row, ItemId) { return std::to_string(row.Id); }},
    {JobField::Station, "station", [](const JobRow& row, ItemId) { return row.Station; }},
    {JobField::Started, "started", [](const JobRow& row, ItemId) { return row.Started; }},
    {JobField::Finished, "finished", [](const JobRow& row, ItemId) { return row.Finished; }},
    {JobField::Kind, "kind", [](const JobRow& row, ItemId) { return std::string(KindName(row.Kind)); }},
    {JobField::Result, "result",
     [](const JobRow& row, ItemId) { return row.Result ? std::string(ResultName(*row.Result)) : std::string(); }},
    {JobField::ElapsedMs, "elapsed_ms",
     [](const JobRow& row, ItemId) { return row.ElapsedMs ? std::to_string(*row.ElapsedMs) : std::string(); }},
    {JobField::Value,
     {},
     [](const JobRow& row, ItemId item) {
       // Slots are indexed by ItemIndex; an empty slot, meaning the job holds no value for the
       // item, gives an empty text.
       const auto& value = row.Values[ItemIndex(item)];
       return value ? value->Value : std::string();
     }},
    {JobField::Detail, "detail", [](const JobRow& row, ItemId) { return DetailText(row); }},
    {JobField::Operator, "operator", [](const JobRow& row, ItemId) { return row.Operator; }},
};

// The table is indexed by the field's value.
constexpr bool TableFollowsFields() {
  // If an entry were moved out of enum order, for example Detail placed at position 7 where Value
  // (7) belongs, field 8 would not equal 7 and the check would fail.
  for (size_t i = 0; i < std::size(kFields); ++i)
    if (static_cast<size_t>(kFields[i].Field) != i) return false;
  return true;
}
// Fails the build, not the run, when the table and the enum order disagree.
static_assert(TableFollowsFields());

// Indexes directly with no search; the assertion above makes entry i the one for field i.
const FieldInfo& InfoOf(JobField field) { return kFields[static_cast<size_t>(field)]; }

}  // namespace

std::string JobColumnName(const JobColumn& column) {
  // Checked before the table lookup because the Value entry's name is empty.
  if (column.Field == JobField::Value) return std::string(ItemKey(column.Item));
  return std::string(InfoOf(column.Field).Name);
}

std::string JobColumnText(const JobRow& row, const JobColumn& column) {
  return InfoOf(column.Field).Text(row, column.Item);
}

}  // namespace record
