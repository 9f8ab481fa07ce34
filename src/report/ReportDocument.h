#pragma once

#include <optional>
#include <string>

#include "record/RecordTypes.h"

// The report of one finished write job, as the factory's systems receive it: one JSON
// object (docs/report-schema.json) with the job's id, which is also the key by which a
// receiver drops a report it already has. No state; any thread.
namespace report {

// The version of the document's layout; a receiver reads "schema_version" first.
constexpr int kReportSchemaVersion = 1;

// The job's report: its station, operator (null when nobody was signed in), times, result,
// each value it holds with its item key, the failing step's text (null on a pass), and its
// label's state when `label` holds one (else null).
[[nodiscard]] std::string ReportDocument(const record::JobRow& job, const std::optional<record::LabelStatus>& label);

}  // namespace report
