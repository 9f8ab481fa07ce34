/*
 * Turns what the record tool reads (jobs, issued values, pool ranges, summary counts, audit
 * entries and report deliveries) into either aligned text tables or JSON. Each table printer
 * builds lines of strings with the header first, cleans every cell through Cell, and hands them to
 * PrintAligned, which pads the columns to a common width. Each JSON printer writes objects by hand
 * and quotes strings with json::Quoted. An empty list is written as "[]", while a non-empty one
 * puts each object on its own line, indented by two spaces.
 */
#include "recordtool/RecordOutput.h"

#include <algorithm>
#include <array>

#include "record/JobColumns.h"
#include "record/JobRowText.h"
#include "record/JsonText.h"

namespace recordtool {
namespace {

using record::JobRow;

using record::JobField;

// People look for a job by when it started; when it finished is in the exports.
constexpr auto kTableColumns = record::JobColumnsOf(std::array{JobField::Job, JobField::Started, JobField::Station,
                                                               JobField::Operator, JobField::Kind, JobField::Result,
                                                               JobField::ElapsedMs, JobField::Value, JobField::Detail});

// The header is taken from the same kTableColumns array that TableFields walks, so the names and
// the cells line up column for column.
std::vector<std::string> TableHeader() {
  std::vector<std::string> names;
  for (const auto& column : kTableColumns) names.push_back(record::JobColumnName(column));
  return names;
}

// A field as a table shows it: "-" when empty, on one line whatever it holds.
std::string Cell(std::string field) {
  if (field.empty()) return "-";
  std::replace_if(
      field.begin(), field.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  return field;
}

std::vector<std::string> TableFields(const JobRow& row) {
  std::vector<std::string> fields;
  for (const auto& column : kTableColumns) {
    // Only the Result column is affected: a job that has no Result yet shows "running" instead of
    // its empty text.
    const bool running = column.Field == JobField::Result && !row.Result;
    fields.push_back(Cell(running ? "running" : record::JobColumnText(row, column)));
  }
  return fields;
}

// The order of these names must match the order of the fields built in AuditFields.
constexpr std::array<const char*, 11> kAuditColumns = {"id",       "station", "seq", "at",  "kind",  "operator",
                                                       "engineer", "field",   "old", "new", "detail"};

// A non-empty UnknownKind is shown exactly as stored, in place of the name for Event.Kind.
std::string AuditKindText(const record::AuditEntry& entry) {
  return entry.UnknownKind.empty() ? std::string(record::AuditKindName(entry.Event.Kind)) : entry.UnknownKind;
}

std::vector<std::string> AuditFields(const record::AuditEntry& entry) {
  const record::AuditEvent& event = entry.Event;
  std::vector<std::string> fields = {std::to_string(entry.Id),
                                     entry.Station,
                                     std::to_string(entry.Sequence),
                                     entry.At,
                                     AuditKindText(entry),
                                     event.Operator,
                                     event.Engineer,
                                     event.Field,
                                     event.OldValue,
                                     event.NewValue,
                                     event.Detail};
  // Every audit field goes through Cell, so an empty operator, engineer or value shows as "-".
  for (auto& field : fields) field = Cell(std::move(field));
  return fields;
}

// `lines` starts with the header line.
void PrintAligned(std::ostream& out, const std::vector<std::vector<std::string>>& lines) {
  // Widths are sized from the header line, so lines must not be empty and no line may have more
  // fields than the header. Each width ends up as the longest entry in its column.
  std::vector<size_t> widths(lines.front().size(), 0);
  for (const auto& line : lines) {
    for (size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], line[i].size());
  }
  for (const auto& line : lines) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      text += line[i];
      // Each cell is padded to its column's width plus two spaces, and the last cell is not
      // padded, so lines carry no trailing blanks. For example, with a width of 5, "ab" is
      // followed by 3 + 2 = 5 spaces.
      if (i + 1 < line.size()) text += std::string(widths[i] - line[i].size() + 2, ' ');
    }
    out << text << '\n';
  }
}

constexpr std::array<const char*, 8> kPoolColumns = {"item", "start", "end",        "next",
                                                     "size", "taken", "given_back", "left"};

// These fields do not go through Cell; only an empty Next is replaced, by "-". The order matches
// kPoolColumns.
std::vector<std::string> PoolFields(const record::PoolRange& range) {
  return {std::string(record::ItemKey(range.Item)),
          range.Start,
          range.End,
          range.Next.empty() ? "-" : range.Next,
          std::to_string(range.Size),
          std::to_string(range.Taken),
          std::to_string(range.Returned),
          std::to_string(range.Left())};
}

constexpr std::array<const char*, 8> kReportColumns = {"job",      "station", "endpoint", "state",
                                                       "attempts", "next",    "changed",  "answer"};

// SchemaVersion is left out of the table and appears only in PrintReportJson; the order matches
// kReportColumns.
std::vector<std::string> ReportFields(const record::ReportDelivery& report) {
  std::vector<std::string> fields = {std::to_string(report.Job),
                                     report.Station,
                                     report.Endpoint,
                                     std::string(record::DeliveryStateName(report.State)),
                                     std::to_string(report.Attempts),
                                     report.NextAttempt,
                                     report.Changed,
                                     report.Answer};
  for (auto& field : fields) field = Cell(std::move(field));
  return fields;
}

// The row objects themselves come from record::JsonObject; this only adds the brackets, the commas
// and the line layout.
std::string JsonRows(const std::vector<JobRow>& rows) {
  std::string out = "[";
  for (size_t i = 0; i < rows.size(); ++i) out += (i ? ",\n  " : "\n  ") + record::JsonObject(rows[i]);
  return out + (rows.empty() ? "]" : "\n]");
}

// "; label printed", "; label pending after 2 tries: <the printer's answer>"; nothing
// for a job without a label.
std::string LabelText(const std::optional<record::LabelStatus>& label) {
  // The state name always appears, the attempt count only when it is above zero (with "try" for 1
  // and "tries" otherwise), and the detail after a colon when there is one. For example, state
  // printed with 0 attempts gives "; label printed".
  if (!label) return {};
  std::string text = "; label " + std::string(record::LabelStateName(label->State));
  if (label->Attempts > 0) {
    text += " after " + std::to_string(label->Attempts) + (label->Attempts == 1 ? " try" : " tries");
  }
  return label->Detail.empty() ? text : text + ": " + label->Detail;
}

// The text starts with a comma because it is appended inside an already open object. With no label
// the "label" key is left out entirely rather than set to null.
std::string JsonLabel(const std::optional<record::LabelStatus>& label) {
  if (!label) return {};
  return ",\"label\":{\"state\":" + json::Quoted(record::LabelStateName(label->State)) +
         ",\"attempts\":" + std::to_string(label->Attempts) + ",\"detail\":" + json::Quoted(label->Detail) +
         ",\"changed\":" + json::Quoted(label->Changed) + "}";
}

// This gives, for example, "<item> by job 12 at station S1, <started>, <holder state>" followed by
// LabelText.
std::string HolderText(const IssuedValue& issued) {
  return std::string(record::ItemKey(issued.Item)) + " by job " + std::to_string(issued.Holder.Job) + " at station " +
         issued.Holder.Station + ", " + issued.Holder.Started + ", " + record::HolderState(issued.Holder) +
         LabelText(issued.Label);
}

// Unlike JsonRows, this writes everything on one line. "passed" is a JSON boolean, and "result" is
// null while the holder has no Result.
std::string JsonIssued(const std::vector<IssuedValue>& issued) {
  std::string out = "[";
  for (size_t i = 0; i < issued.size(); ++i) {
    const auto& holder = issued[i].Holder;
    out += (i ? "," : "") + std::string("{\"item\":") + json::Quoted(record::ItemKey(issued[i].Item)) +
           ",\"job\":" + std::to_string(holder.Job) + ",\"station\":" + json::Quoted(holder.Station) +
           ",\"started\":" + json::Quoted(holder.Started) + ",\"passed\":" + (holder.Passed() ? "true" : "false") +
           ",\"result\":" + (holder.Result ? json::Quoted(record::ResultName(*holder.Result)) : std::string("null")) +
           JsonLabel(issued[i].Label) + "}";
  }
  return out + "]";
}

}  // namespace

void PrintJobTable(std::ostream& out, const std::vector<JobRow>& rows) {
  std::vector<std::vector<std::string>> lines;
  lines.push_back(TableHeader());
  for (const auto& row : rows) lines.push_back(TableFields(row));
  PrintAligned(out, lines);
}

void PrintJobJson(std::ostream& out, const std::vector<JobRow>& rows) { out << JsonRows(rows) << '\n'; }

// The issued values and the job rows are reported independently. The "not issued" line only
// depends on `issued`, and the job table (or "no job holds") only depends on `rows`.
void PrintFindText(std::ostream& out, const std::string& value, const std::vector<IssuedValue>& issued,
                   const std::vector<JobRow>& rows) {
  if (issued.empty()) out << value << " is not issued\n";
  for (const auto& one : issued) out << value << " is issued as " << HolderText(one) << '\n';
  if (rows.empty()) {
    out << "no job holds " << value << '\n';
    return;
  }
  PrintJobTable(out, rows);
}

void PrintFindJson(std::ostream& out, const std::string& value, const std::vector<IssuedValue>& issued,
                   const std::vector<JobRow>& rows) {
  // Everything goes into one object; "issued" and "jobs" are always present, as "[]" when empty.
  out << "{\"value\":" << json::Quoted(value) << ",\"issued\":" << JsonIssued(issued) << ",\"jobs\":" << JsonRows(rows)
      << "}\n";
}

void PrintPoolTable(std::ostream& out, const std::vector<record::PoolRange>& ranges) {
  // With no ranges, a message is printed in place of a table that would show only a header.
  if (ranges.empty()) {
    out << "no range is set\n";
    return;
  }
  std::vector<std::vector<std::string>> lines;
  lines.emplace_back(kPoolColumns.begin(), kPoolColumns.end());
  for (const auto& range : ranges) lines.push_back(PoolFields(range));
  PrintAligned(out, lines);
}

void PrintPoolJson(std::ostream& out, const std::vector<record::PoolRange>& ranges) {
  out << "[";
  for (size_t i = 0; i < ranges.size(); ++i) {
    const auto& range = ranges[i];
    // An empty Next becomes JSON null here, whereas the table shows "-".
    out << (i ? ",\n  " : "\n  ") << "{\"item\":" << json::Quoted(record::ItemKey(range.Item))
        << ",\"start\":" << json::Quoted(range.Start) << ",\"end\":" << json::Quoted(range.End)
        << ",\"next\":" << (range.Next.empty() ? std::string("null") : json::Quoted(range.Next))
        << ",\"size\":" << range.Size << ",\"taken\":" << range.Taken << ",\"given_back\":" << range.Returned
        << ",\"left\":" << range.Left() << "}";
  }
  out << (ranges.empty() ? "]\n" : "\n]\n");
}

void PrintStatsText(std::ostream& out, const std::string& path, const record::RecordSummary& summary,
                    const record::Counters& counters) {
  // Indices 0 to 3 of WriteResults are printed as pass, fail, aborted and interrupted, in that
  // order; the JSON printer uses the same order.
  const auto& results = summary.WriteResults;
  out << "record       " << path << " (version " << summary.SchemaVersion << ")\n"
      << "jobs         " << summary.Jobs << " (write " << summary.WriteJobs << ", read " << summary.ReadJobs
      << ", running " << summary.Running << ")\n"
      << "write jobs   pass " << results[0] << ", fail " << results[1] << ", aborted " << results[2] << ", interrupted "
      << results[3] << "\n"
      << "values       " << summary.Values << "\n"
      << "first job    " << (summary.FirstStarted.empty() ? "-" : summary.FirstStarted) << "\n"
      << "last job     " << (summary.LastStarted.empty() ? "-" : summary.LastStarted) << "\n"
      << "counters     passed " << counters.Passed << ", failed " << counters.Failed << ", total " << counters.Total
      << " (all stations, since their last reset)\n";
}

void PrintStatsJson(std::ostream& out, const std::string& path, const record::RecordSummary& summary,
                    const record::Counters& counters) {
  const auto& results = summary.WriteResults;
  // An empty first or last start time becomes null rather than an empty string.
  const auto optionalText = [](const std::string& text) {
    return text.empty() ? std::string("null") : json::Quoted(text);
  };
  out << "{\"record\":" << json::Quoted(path) << ",\"version\":" << summary.SchemaVersion
      << ",\"jobs\":" << summary.Jobs << ",\"write_jobs\":" << summary.WriteJobs
      << ",\"read_jobs\":" << summary.ReadJobs << ",\"running\":" << summary.Running
      << ",\"write_results\":{\"pass\":" << results[0] << ",\"fail\":" << results[1] << ",\"aborted\":" << results[2]
      << ",\"interrupted\":" << results[3] << "},\"values\":" << summary.Values
      << ",\"first_started\":" << optionalText(summary.FirstStarted)
      << ",\"last_started\":" << optionalText(summary.LastStarted) << ",\"counters\":{\"passed\":" << counters.Passed
      << ",\"failed\":" << counters.Failed << ",\"total\":" << counters.Total << "}}\n";
}

void PrintAuditTable(std::ostream& out, const std::vector<record::AuditEntry>& entries) {
  // With no entries, a message is printed instead of a table.
  if (entries.empty()) {
    out << "no audit event is recorded\n";
    return;
  }
  std::vector<std::vector<std::string>> lines;
  lines.emplace_back(kAuditColumns.begin(), kAuditColumns.end());
  for (const auto& entry : entries) lines.push_back(AuditFields(entry));
  PrintAligned(out, lines);
}

void PrintAuditJson(std::ostream& out, const std::vector<record::AuditEntry>& entries) {
  out << "[";
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    const auto& event = entry.Event;
    // Unlike the table, each object also carries prev_hash and hash, so that the audit chain can
    // be followed from the output.
    out << (i ? ",\n  " : "\n  ") << "{\"id\":" << entry.Id << ",\"station\":" << json::Quoted(entry.Station)
        << ",\"seq\":" << entry.Sequence << ",\"at\":" << json::Quoted(entry.At)
        << ",\"kind\":" << json::Quoted(AuditKindText(entry)) << ",\"operator\":" << json::Quoted(event.Operator)
        << ",\"engineer\":" << json::Quoted(event.Engineer) << ",\"field\":" << json::Quoted(event.Field)
        << ",\"old\":" << json::Quoted(event.OldValue) << ",\"new\":" << json::Quoted(event.NewValue)
        << ",\"detail\":" << json::Quoted(event.Detail) << ",\"prev_hash\":" << json::Quoted(entry.PreviousHash)
        << ",\"hash\":" << json::Quoted(entry.Hash) << "}";
  }
  out << (entries.empty() ? "]\n" : "\n]\n");
}

// The caller supplies the text printed when there is no delivery, so the same table can serve
// different queries.
void PrintReportTable(std::ostream& out, const std::vector<record::ReportDelivery>& reports, std::string_view none) {
  if (reports.empty()) {
    out << none << '\n';
    return;
  }
  std::vector<std::vector<std::string>> lines;
  lines.emplace_back(kReportColumns.begin(), kReportColumns.end());
  for (const auto& report : reports) lines.push_back(ReportFields(report));
  PrintAligned(out, lines);
}

void PrintReportJson(std::ostream& out, const std::vector<record::ReportDelivery>& reports) {
  out << "[";
  for (size_t i = 0; i < reports.size(); ++i) {
    const auto& report = reports[i];
    // An empty NextAttempt becomes null; the other strings are quoted as they are, even when
    // empty.
    out << (i ? ",\n  " : "\n  ") << "{\"job\":" << report.Job << ",\"station\":" << json::Quoted(report.Station)
        << ",\"endpoint\":" << json::Quoted(report.Endpoint) << ",\"schema_version\":" << report.SchemaVersion
        << ",\"state\":" << json::Quoted(record::DeliveryStateName(report.State)) << ",\"attempts\":" << report.Attempts
        << ",\"next_attempt\":" << (report.NextAttempt.empty() ? std::string("null") : json::Quoted(report.NextAttempt))
        << ",\"changed\":" << json::Quoted(report.Changed) << ",\"answer\":" << json::Quoted(report.Answer) << "}";
  }
  out << (reports.empty() ? "]\n" : "\n]\n");
}

void PrintAuditProblemsJson(std::ostream& out, const std::vector<std::string>& problems) {
  // "ok" is true only when the problem list is empty; the problems follow as a quoted array on one
  // line.
  out << "{\"ok\":" << (problems.empty() ? "true" : "false") << ",\"problems\":[";
  for (size_t i = 0; i < problems.size(); ++i) out << (i ? "," : "") << json::Quoted(problems[i]);
  out << "]}\n";
}

}  // namespace recordtool
