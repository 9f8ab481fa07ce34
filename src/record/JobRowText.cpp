/*
 * Renders a JobRow as CSV, as a detail text and as JSON. The CSV header and lines both walk
 * kJobColumns and take names and texts from JobColumnName and JobColumnText, so their columns
 * always line up. JsonObject writes its keys in its own order. It reuses JobColumnText for the
 * result and DetailText for the detail. It emits each held value twice: once as a flat key and
 * once inside the nested "values" object. Escaping is left to csv::Line and json::Quoted.
 */
#include "record/JobRowText.h"

#include <vector>

#include "record/CsvText.h"
#include "record/JobColumns.h"
#include "record/JsonText.h"

namespace record {
namespace {

std::string JsonOptionalNumber(const std::optional<int64_t>& number) {
  return number ? std::to_string(*number) : std::string("null");
}

// An empty text becomes null, so an empty string and a missing one come out alike.
std::string JsonOptionalText(std::string_view text) { return text.empty() ? std::string("null") : json::Quoted(text); }

std::string JsonValue(const JobValue& value) {
  return "{\"value\":" + json::Quoted(value.Value) + ",\"source\":" + json::Quoted(SourceName(value.Source)) +
         ",\"state\":" + json::Quoted(StateName(value.State)) + ",\"note\":" + json::Quoted(NoteName(value.Note)) + "}";
}

std::string JsonValues(const JobRow& row) {
  std::string out = "{";
  for (size_t i = 0; i < row.Values.size(); ++i) {
    // Empty slots are skipped; the entries follow slot order, not insertion order.
    if (!row.Values[i]) continue;
    // More than the opening brace in out means an entry is already there, so a comma goes first.
    if (out.size() > 1) out += ',';
    out += json::Quoted(ItemKey(row.Values[i]->Item)) + ":" + JsonValue(*row.Values[i]);
  }
  return out + "}";
}

}  // namespace

std::string CsvHeaderLine() {
  std::vector<std::string> names;
  for (const JobColumn& column : kJobColumns) names.push_back(JobColumnName(column));
  return csv::Line(names);
}

std::string DetailText(const JobRow& row) {
  std::vector<std::string> parts;
  if (!row.Detail.empty()) parts.push_back(row.Detail);
  if (row.Recovered) parts.emplace_back("recovered");
  for (const auto& value : row.Values) {
    if (value && value->Note != ValueNote::None) {
      parts.push_back(std::string(ItemKey(value->Item)) + " " + std::string(NoteName(value->Note)));
    }
  }
  std::string text;
  // Joins with "; " only between parts: "timeout", recovered, and a bt_mac rework note give
  // "timeout; recovered; bt_mac rework".
  for (const auto& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

std::string CsvLine(const JobRow& row) {
  std::vector<std::string> fields;
  // Same kJobColumns order as CsvHeaderLine, so each field lands under its name.
  for (const JobColumn& column : kJobColumns) fields.push_back(JobColumnText(row, column));
  return csv::Line(fields);
}

std::string JsonObject(const JobRow& row) {
  // A job without a result gets an empty text from JobColumnText, which JsonOptionalText turns
  // into null.
  std::string out =
      "{\"job\":" + std::to_string(row.Id) + ",\"station\":" + json::Quoted(row.Station) +
      ",\"operator\":" + JsonOptionalText(row.Operator) + ",\"started\":" + json::Quoted(row.Started) +
      ",\"finished\":" + JsonOptionalText(row.Finished) + ",\"kind\":" + json::Quoted(KindName(row.Kind)) +
      ",\"result\":" + JsonOptionalText(JobColumnText(row, {JobField::Result})) +
      ",\"elapsed_ms\":" + JsonOptionalNumber(row.ElapsedMs) + ",\"detail\":" + json::Quoted(DetailText(row)) +
      ",\"recovered\":" + (row.Recovered ? "true" : "false");
  // Flat item keys come after "recovered" and before the nested "values" object.
  for (const auto& value : row.Values) {
    if (value) out += "," + json::Quoted(ItemKey(value->Item)) + ":" + json::Quoted(value->Value);
  }
  return out + ",\"values\":" + JsonValues(row) + "}";
}

}  // namespace record
