/*
 * Turns a finished job and its label status into the report's JSON object, building the values
 * array and the label object with their own CJsonWriter and inserting their finished text with
 * Raw.
 */
#include "report/ReportDocument.h"

#include "report/JsonWriter.h"

namespace report {
namespace {

std::string Values(const record::JobRow& job) {
  CJsonWriter values(CJsonWriter::Shape::Array);
  for (const auto& value : job.Values) {
    // Empty value slots are skipped, so the array holds only values the job has.
    if (!value) continue;
    values.Raw({}, CJsonWriter()
                       .Text("item", record::ItemKey(value->Item))
                       .Text("value", value->Value)
                       .Text("source", record::SourceName(value->Source))
                       .Text("state", record::StateName(value->State))
                       .OptionalText("note", record::NoteName(value->Note))
                       .Str());
  }
  return values.Str();
}

std::string Label(const std::optional<record::LabelStatus>& label) {
  // A job with no label gets a literal null, not an empty object.
  if (!label) return "null";
  return CJsonWriter()
      .Text("state", record::LabelStateName(label->State))
      .Number("attempts", label->Attempts)
      .OptionalText("detail", label->Detail)
      .Str();
}

}  // namespace

std::string ReportDocument(const record::JobRow& job, const std::optional<record::LabelStatus>& label) {
  CJsonWriter document;
  document.Number("schema_version", kReportSchemaVersion)
      .Number("id", job.Id)
      .Text("station", job.Station)
      .OptionalText("operator", job.Operator)
      .Text("started", job.Started)
      .OptionalText("finished", job.Finished);
  // Raw because elapsed_ms is either a bare number or null, which Number cannot write.
  document.Raw("elapsed_ms", job.ElapsedMs ? std::to_string(*job.ElapsedMs) : "null")
      .OptionalText("result", job.Result ? record::ResultName(*job.Result) : std::string_view())
      .Bool("recovered", job.Recovered)
      .Raw("values", Values(job))
      .OptionalText("failure", job.Detail)
      .Raw("label", Label(label));
  return document.Str();
}

}  // namespace report
