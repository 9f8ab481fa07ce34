#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "record/AuditTypes.h"
#include "record/RecordTypes.h"

// What quendrix-record prints: aligned columns for people, JSON for scripts.
namespace recordtool {

// A header line and one line per job, columns aligned; "-" for an empty field.
void PrintJobTable(std::ostream& out, const std::vector<record::JobRow>& rows);
// A JSON array of the rows (see record::JsonObject), one row per line.
void PrintJobJson(std::ostream& out, const std::vector<record::JobRow>& rows);

// One issued value: the item it is issued for, who holds it and the holder's label, if any.
struct IssuedValue {
  ItemId Item;
  record::IssuedHolder Holder;
  std::optional<record::LabelStatus> Label;
};

void PrintFindText(std::ostream& out, const std::string& value, const std::vector<IssuedValue>& issued,
                   const std::vector<record::JobRow>& rows);
void PrintFindJson(std::ostream& out, const std::string& value, const std::vector<IssuedValue>& issued,
                   const std::vector<record::JobRow>& rows);

// The line's identity pool, one line per item with a range: its ends, the next value
// ("-" once used up), and its size, taken, given back and left counts.
void PrintPoolTable(std::ostream& out, const std::vector<record::PoolRange>& ranges);
// A JSON array of the ranges; "next" is null once a range is used up.
void PrintPoolJson(std::ostream& out, const std::vector<record::PoolRange>& ranges);

void PrintStatsText(std::ostream& out, const std::string& path, const record::RecordSummary& summary,
                    const record::Counters& counters);
void PrintStatsJson(std::ostream& out, const std::string& path, const record::RecordSummary& summary,
                    const record::Counters& counters);

// The audit trail as listed, one line per event with its station and sequence; "-" for an
// empty field. The JSON array also carries each row's previous hash and hash, so that a
// copy of the newest one kept elsewhere can show rows removed from the end later.
void PrintAuditTable(std::ostream& out, const std::vector<record::AuditEntry>& entries);
void PrintAuditJson(std::ostream& out, const std::vector<record::AuditEntry>& entries);
// A verify's outcome for scripts: {"ok":...,"problems":[...]}.
void PrintAuditProblemsJson(std::ostream& out, const std::vector<std::string>& problems);

// Reports to the factory's systems, one line per job and endpoint: its state, the tries that
// did not deliver, the next attempt ("-": due now, or not pending), when it last changed and
// the receiver's answer or the last error; `none` when there is none.
void PrintReportTable(std::ostream& out, const std::vector<record::ReportDelivery>& reports, std::string_view none);
// A JSON array of the reports; "next_attempt" is null unless a pending report waits for one.
void PrintReportJson(std::ostream& out, const std::vector<record::ReportDelivery>& reports);

}  // namespace recordtool
