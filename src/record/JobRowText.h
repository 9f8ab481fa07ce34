#pragma once

#include <string>
#include <string_view>

#include "record/RecordTypes.h"

// A job row as text, the same for every backend: CSV for exports, JSON for scripts.
namespace record {

// The names of kJobColumns (see JobColumns.h) with the CSV line end.
std::string CsvHeaderLine();
// One CSV line (see CsvText.h) of the JobColumnText of kJobColumns.
std::string CsvLine(const JobRow& row);

// The failing step's message, then "recovered" for a recovered job, then each noted value
// as "<item key> <note>" ("bt_mac rework"), joined by "; ".
std::string DetailText(const JobRow& row);

// One JSON object (no line end): the CSV columns under the same names, numbers as numbers,
// a missing finished, result, elapsed_ms or operator as null, and only the items the job holds;
// "recovered" as true/false; and "values", an object by item key of {"value", "source",
// "state", "note"} for each value the job holds.
std::string JsonObject(const JobRow& row);

}  // namespace record
