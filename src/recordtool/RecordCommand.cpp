/*
 * Runs the quendrix-record command-line tool. RunRecordCommand parses the arguments against the
 * option and command tables, checks how they combine, and hands the line to CCommandRun. Run finds
 * the record's location and opens it read-only unless the command changes it. It then calls one
 * method per command. Each method prints to the output stream, reports failures on the error
 * stream through Failed or Usage, and returns the exit status: 0 for done, 1 for failed or
 * damaged, 2 for a usage error or a record that could not be checked.
 */
#include "recordtool/RecordCommand.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "label/LabelForm.h"
#include "label/LabelReprint.h"
#include "label/LabelSetup.h"
#include "record/JobRowText.h"
#include "record/PostgresRoles.h"
#include "record/ProductionRecord.h"
#include "record/RecordLocation.h"
#include "record/ServerUri.h"
#include "record/SqliteBackup.h"
#include "record/UtcTime.h"
#include "recordtool/ConfiguredLabel.h"
#include "recordtool/DefaultRecordPath.h"
#include "recordtool/RecordOutput.h"
#include "sys/CommandLine.h"
#include "sys/Process.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// check: 1 says the record is damaged, so a record it cannot open or check says 2.
constexpr int kExitDamaged = kExitFailed;
constexpr int kExitNotChecked = kExitUsage;
// Used by list, audit and outbox list when --limit is not given.
constexpr int kDefaultListLimit = 20;
// The most jobs one SearchJobs call returns, both for find and for label's lookup of the holder's
// row.
constexpr int kSearchLimit = 1000;
// export's query limit; export's callback keeps asking for rows as long as the stream takes them.
constexpr int kExportPage = 500;
// Per exchange with the printer, as a station waits for it.
constexpr int kPrinterTimeoutMs = 3000;

// Printed after every usage error and for help.
constexpr const char kUsage[] =
    "usage: quendrix-record [--db RECORD] [--json] COMMAND\n"
    "  list [--limit N]     the latest jobs, newest first (20 unless N is given)\n"
    "  find VALUE           whether VALUE is issued, and the jobs holding it in any item\n"
    "  label VALUE [--copies N] [--printer URI] [--template FILE]\n"
    "                       prints again the label of the job that passed holding VALUE (as\n"
    "                       find sees it), N copies (1 to 20), on the printer zpl://HOST:PORT\n"
    "                       with the template FILE; each not given is config.ini's [Label]\n"
    "                       beside this program (Copies=, Printer=, Template=); marks the\n"
    "                       label reprinted and adds it to the audit trail; exit 1 when VALUE\n"
    "                       is not issued, its job did not pass, its label never printed or\n"
    "                       the printer did not print it (nothing changes then)\n"
    "  stats                figures of the whole record and the counters of all its stations\n"
    "  export --csv FILE [--from DATE] [--to DATE]\n"
    "                       the jobs, oldest first, as CSV (FILE - for standard output);\n"
    "                       DATE is YYYY-MM-DD (the whole day) or YYYY-MM-DDThh:mm[:ss], UTC\n"
    "  check                whether the record is whole: SQLite's integrity check of a file; on\n"
    "                       a server, that no value is held by two jobs (but those written\n"
    "                       again on purpose) and no pooled value by a station without a job;\n"
    "                       prints the problems or \"ok\"; exit 0 whole, 1 damaged, 2 when the\n"
    "                       record cannot be opened or checked\n"
    "  backup FILE          a consistent copy of the record in the new file FILE, safe while a\n"
    "                       station writes it; on a server, use pg_dump\n"
    "  restore FILE         puts the backup FILE back as the record; refused while a station\n"
    "                       has the record open; the record as it was is kept beside it as\n"
    "                       RECORD.before-restore-TIME; on a server, use pg_restore\n"
    "  audit [--verify] [--station S] [--limit N]\n"
    "                       the audit trail, newest first (20 unless N is given): who changed\n"
    "                       a setting, a range or the counters, answered an override, unlocked\n"
    "                       or locked a station; with --verify, checks each station's hash\n"
    "                       chain and prints the rows deleted, inserted or edited, or \"ok\";\n"
    "                       exit 0 whole, 1 tampered with, 2 when it cannot be checked\n"
    "  pool show            the line's identity pool: every item's range and what is left\n"
    "  pool set ITEM START END\n"
    "                       sets the line's range of ITEM (sn, wifi_mac, bt_mac, lan_mac,\n"
    "                       imei); refused while any of its values is issued or held\n"
    "  outbox list [--state S] [--station S] [--limit N]\n"
    "                       the jobs' reports to the factory's systems, newest job first (20\n"
    "                       unless N is given), of one state (pending, delivered, failed) or\n"
    "                       station if given: tries, next attempt, the answer or last error\n"
    "  outbox show JOB      every report of the job JOB, one per endpoint\n"
    "  outbox retry JOB [--endpoint E]\n"
    "                       sends the failed reports of JOB (to E alone if given) again: an\n"
    "                       engineer's action, on a server with the engineer's login; a record\n"
    "                       file is refused while its station runs\n"
    "  setup --admin URI [--station-login NAME]... [--engineer-login NAME]...\n"
    "                       sets a line's server up for least privilege, as a superuser\n"
    "                       (URI without a password: ~/.pgpass): the record's tables and\n"
    "                       functions belong to the role quendrix_owner, which nobody logs\n"
    "                       in as; quendrix_station may record jobs and take values, and\n"
    "                       quendrix_engineer may also set the pool's ranges; adds each\n"
    "                       login role named to its group; harmless to run again\n"
    "  --db RECORD          the record: a file or a postgresql:// URI; without it, the one\n"
    "                       config.ini beside this program names ([Production] Database=),\n"
    "                       else production.db there\n"
    "  --json               list, find, stats, audit, pool show, outbox list and outbox show\n"
    "                       print JSON\n"
    "Only restore, label, pool set, outbox retry and setup (on a shared record, on a server)\n"
    "change the record; every other command opens it read-only.\n";

// The station name under which the tool opens the record for writing (label, pool set, outbox
// retry); read-only opens pass an empty name.
constexpr const char kToolStation[] = "quendrix-record";

// A pool subcommand and how many operands follow its name; ParsePool checks the count.
struct PoolCommand {
  const char* Name;
  size_t Operands;  // after the name
};
// show takes no operands; set takes ITEM START END.
constexpr PoolCommand kPoolCommands[] = {{"show", 0}, {"set", 3}};

// outbox's subcommands, and the outbox options each takes.
struct OutboxCommand {
  const char* Name;
  size_t Operands;  // after the name
  // The outbox options this subcommand accepts besides --db and --json.
  std::set<std::string> Options;
  // Whether --json may go with this subcommand.
  bool Json;
};
// list takes no job, while show and retry each take one JOB; only retry refuses --json.
const OutboxCommand kOutboxCommands[] = {
    {"list", 0, {"--state", "--station", "--limit"}, true},
    {"show", 1, {}, true},
    {"retry", 1, {"--endpoint"}, false},
};

using sys::OptionKind;
// Every option, and the commands it goes with (none named: every command).
const std::vector<sys::OptionForm> kOptions = {{"--db", OptionKind::Value, {}},
                                               {"--json", OptionKind::Flag, {}},
                                               {"--limit", OptionKind::Value, {"list", "audit", "outbox"}},
                                               {"--csv", OptionKind::Value, {"export"}},
                                               {"--from", OptionKind::Value, {"export"}},
                                               {"--to", OptionKind::Value, {"export"}},
                                               {"--station", OptionKind::Value, {"audit", "outbox"}},
                                               {"--state", OptionKind::Value, {"outbox"}},
                                               {"--endpoint", OptionKind::Value, {"outbox"}},
                                               {"--admin", OptionKind::Value, {"setup"}},
                                               {"--station-login", OptionKind::Repeated, {"setup"}},
                                               {"--engineer-login", OptionKind::Repeated, {"setup"}},
                                               {"--copies", OptionKind::Value, {"label"}},
                                               {"--printer", OptionKind::Value, {"label"}},
                                               {"--template", OptionKind::Value, {"label"}},
                                               {"--verify", OptionKind::Flag, {"audit"}}};

// Every command and its operands; pool and outbox count theirs by subcommand.
const std::vector<sys::CommandForm> kCommands = {
    {"list", 0},    {"find", 1},  {"stats", 0}, {"export", 0}, {"check", 0},           {"backup", 1},
    {"restore", 1}, {"setup", 0}, {"audit", 0}, {"label", 1},  {"pool", std::nullopt}, {"outbox", std::nullopt}};

// The commands that print a line for people only.
const std::set<std::string> kNoJson = {"check", "backup", "restore", "setup", "label"};

// A record file's commands that a server's own tools do for a record on a server.
const std::map<std::string, std::string> kServerTools = {{"backup", "pg_dump"}, {"restore", "pg_restore"}};

// "pool show" and "pool set ITEM START END": the subcommand is the first operand.
bool ParsePool(const sys::CommandLine& line, std::string& error) {
  // `return error = ..., false` stores the message and, through the comma operator, yields false.
  if (line.Operands.empty()) return error = "pool needs show or set", false;
  const std::string& name = line.Operands[0];
  const auto* command = std::find_if(std::begin(kPoolCommands), std::end(kPoolCommands),
                                     [&](const PoolCommand& each) { return name == each.Name; });
  if (command == std::end(kPoolCommands)) return error = "unknown pool command " + name, false;
  // The count includes the subcommand itself: "pool set A B C" has four operands.
  if (line.Operands.size() != command->Operands + 1) return error = "wrong number of arguments for pool " + name, false;
  if (name == "set" && line.Has("--json")) return error = "pool set prints no JSON", false;
  // The item key is checked here, so SetPool can use ItemFromKey's result without testing it.
  if (name == "set" && !record::ItemFromKey(line.Operands[1])) {
    return error = "unknown item " + line.Operands[1] + " (sn, wifi_mac, bt_mac, lan_mac or imei)", false;
  }
  return true;
}

// A whole text that from_chars reads as a number above zero: "12" gives 12, while "", "0", "-3",
// "12x", " 12" and a value beyond Number's range give nothing.
template <typename Number>
std::optional<Number> PositiveNumber(const std::string& text) {
  Number number = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (status != std::errc() || end != text.data() + text.size() || number <= 0) return std::nullopt;
  return number;
}

// "outbox list|show JOB|retry JOB": the subcommand is the first operand, and the outbox
// options it takes go with it alone.
bool ParseOutbox(const sys::CommandLine& line, std::string& error) {
  if (line.Operands.empty()) return error = "outbox needs list, show or retry", false;
  const std::string& name = line.Operands[0];
  const auto* command = std::find_if(std::begin(kOutboxCommands), std::end(kOutboxCommands),
                                     [&](const OutboxCommand& each) { return name == each.Name; });
  if (command == std::end(kOutboxCommands)) return error = "unknown outbox command " + name, false;
  if (line.Operands.size() != command->Operands + 1) {
    return error = "wrong number of arguments for outbox " + name, false;
  }
  // The option table accepts options for outbox as a whole; this narrows them to the subcommand,
  // so "outbox show 5 --limit 5" is refused.
  for (const auto& [option, values] : line.Options) {
    if (option != "--db" && option != "--json" && !command->Options.count(option)) {
      return error = option + " does not go with outbox " + name, false;
    }
  }
  if (line.Has("--json") && !command->Json) return error = "outbox " + name + " prints no JSON", false;
  // show and retry need JOB as a positive number; Job() relies on this check and reads it without
  // testing again.
  if (command->Operands == 1 && !PositiveNumber<int64_t>(line.Operands[1])) {
    return error = "outbox " + name + " needs a job number", false;
  }
  // An unknown state is refused here, so ListReports can read the state without checking it.
  if (line.Has("--state") && !record::ParseDeliveryState(*line.Value("--state"))) {
    return error = "--state needs pending, delivered or failed", false;
  }
  return true;
}

// The checks beyond each option's and each command's own form; false with the reason in
// `error`.
bool FitsTogether(const sys::CommandLine& line, std::string& error) {
  // pool and outbox run their own checks, --json included, so the generic checks below are not
  // reached for them.
  if (line.Command == "pool") return ParsePool(line, error);
  if (line.Command == "outbox") return ParseOutbox(line, error);
  const bool json = line.Has("--json");
  if (line.Command == "export" && !line.Has("--csv")) return error = "export needs --csv FILE", false;
  if (line.Command == "setup" && !line.Has("--admin")) return error = "setup needs --admin URI", false;
  if (line.Command == "export" && json) return error = "export writes CSV only", false;
  if (json && kNoJson.count(line.Command)) return error = line.Command + " prints no JSON", false;
  return true;
}

// The command line, read and checked; else why it is wrong.
sys::Expected<sys::CommandLine, std::string> Parse(const std::vector<std::string>& args) {
  // A help request skips the combination checks.
  auto line = sys::ParseCommandLine(args, kOptions, kCommands);
  std::string error;
  if (line && !line->Help && !FitsTogether(*line, error)) return error;
  return line;
}

// A range end as the record compares it; `upper` makes it the first moment after the range.
std::optional<std::string> TimeBound(const std::string& text, bool upper) {
  const auto ms = utctime::ParseIso(text);
  if (!ms) return std::nullopt;
  // A date alone covers its whole day, so its upper bound is the next midnight; a time covers one
  // millisecond. --to 2024-05-01 gives "2024-05-02T00:00:00.000Z", and --to 2024-05-01T12:00 gives
  // "2024-05-01T12:00:00.001Z".
  const int64_t after = utctime::IsDateOnly(text) ? utctime::kDayMs : 1;
  // The bound is given in the record's fixed-width form, so it compares as text with stored times.
  return utctime::FormatIso(upper ? *ms + after : *ms);
}

// Runs one parsed command line. Run sets path_ and, for the commands that open the record,
// record_, which every command method after the dispatch uses.
class CCommandRun {
 public:
  CCommandRun(const sys::CommandLine& line, std::ostream& out, std::ostream& err) : line_(line), out_(out), err_(err) {}

  int Run() {
    // setup works on the server that --admin names, not on the configured record, so it runs
    // before any path is worked out.
    if (line_.Command == "setup") return SetUp();
    const bool configured = !line_.Has("--db");
    // A --db value is used as given; otherwise the record is the one configured for this program's
    // station.
    path_ = configured ? DefaultRecordPath(sys::ExecutableFolder()) : *line_.Value("--db");
    shownPath_ = record::ShownLocation(path_);
    // Only a configured location is vetted by ConfiguredUriProblem; a location given with --db
    // goes straight on.
    if (const auto refused = configured ? record::ConfiguredUriProblem(path_) : std::nullopt) return Failed(*refused);
    // backup and restore copy the file themselves, without opening the record.
    if (kServerTools.count(line_.Command)) return CopyFile();
    const bool setsPool = line_.Command == "pool" && line_.Operands[0] == "set";
    const bool retries = line_.Command == "outbox" && line_.Operands[0] == "retry";
    // pool set opens for writing only on a server (see OpenForPool), and outbox retry always does;
    // every other command opens read-only with no station name.
    auto opened = setsPool  ? OpenForPool()
                  : retries ? record::OpenProductionRecord(path_, kToolStation, record::OpenMode::ReadWrite)
                            : record::OpenProductionRecord(path_, "", record::OpenMode::ReadOnly);
    // For check or audit --verify, a record that will not open exits 2, meaning not checked,
    // instead of 1, which would mean damaged.
    if (!opened.Record) return Failed(opened.Error, ChecksIntegrity() ? kExitNotChecked : kExitFailed);
    record_ = std::move(opened.Record);
    if (line_.Command == "list") return List();
    if (line_.Command == "check") return Check();
    if (line_.Command == "find") return Find();
    if (line_.Command == "label") return Label();
    if (line_.Command == "stats") return Stats();
    if (line_.Command == "pool") return setsPool ? SetPool() : ShowPool();
    if (line_.Command == "audit") return line_.Has("--verify") ? VerifyAudit() : ListAudit();
    if (line_.Command == "outbox")
      return retries ? RetryReport() : line_.Operands[0] == "list" ? ListReports() : ShowReports();
    // Every other command that Parse accepts is export.
    return Export();
  }

 private:
  int Failed(const std::string& message, int status = kExitFailed) {
    err_ << "quendrix-record: " << message << '\n';
    return status;
  }
  // A usage error prints the usage text after the message and exits 2.
  int Usage(const std::string& message) {
    err_ << "quendrix-record: " << message << '\n' << kUsage;
    return kExitUsage;
  }

  // check and audit --verify: their exit status says whether the record is whole.
  bool ChecksIntegrity() const { return line_.Command == "check" || line_.Has("--verify"); }

  // The --limit given, else the default; none (after the usage) when it is no number.
  std::optional<int> Limit() {
    if (!line_.Has("--limit")) return kDefaultListLimit;
    const auto number = PositiveNumber<int>(*line_.Value("--limit"));
    // The usage is printed here, so callers return kExitUsage without printing it again.
    if (!number) Usage("--limit needs a positive number");
    return number;
  }

  int List() {
    const auto given = Limit();
    if (!given) return kExitUsage;
    const int limit = *given;
    record::JobQuery query;
    // query.Limit never goes above kMaxPage; separately, the callback stops the read once `limit`
    // rows are held.
    query.Limit = std::min(limit, record::JobQuery::kMaxPage);
    std::vector<record::JobRow> rows;
    const auto read = record_->ForEachJob(query, [&](const record::JobRow& row) {
      rows.push_back(row);
      // With limit 20, the 20th row makes this false and ends the read.
      return static_cast<int>(rows.size()) < limit;
    });
    if (!read) return Failed(read.error().Message);
    line_.Has("--json") ? recordtool::PrintJobJson(out_, rows) : recordtool::PrintJobTable(out_, rows);
    return 0;
  }

  int Find() {
    const std::string& value = line_.Operands[0];
    std::vector<recordtool::IssuedValue> issued;
    // Every item is searched, so a value issued under several items gives one entry per item.
    for (int i = 0; i < kItemCount; ++i) {
      const auto holder = record_->FindIssued(static_cast<ItemId>(i), value);
      if (!holder) return Failed(holder.error().Message);
      // The value is not issued under this item, so there is nothing to add.
      if (!*holder) continue;
      const auto label = record_->LabelOf((*holder)->Job);
      if (!label) return Failed(label.error().Message);
      issued.push_back({static_cast<ItemId>(i), **holder, *label});
    }
    // Apart from issue, every job that holds the value in any item, up to kSearchLimit of them.
    const auto rows = record_->SearchJobs(value, kSearchLimit);
    if (!rows) return Failed(rows.error().Message);
    line_.Has("--json") ? recordtool::PrintFindJson(out_, value, issued, *rows)
                        : recordtool::PrintFindText(out_, value, issued, *rows);
    return 0;
  }

  // Found on the record opened read-only, printed and marked on one opened for writing: a
  // value that names no passed job never opens the record for writing.
  int Label() {
    std::optional<int> copies;
    if (line_.Has("--copies")) {
      copies = PositiveNumber<int>(*line_.Value("--copies"));
      // kMaxCopies is the upper bound; 0 and negative numbers are already refused by
      // PositiveNumber.
      if (!copies || *copies > label::kMaxCopies) {
        return Usage("--copies needs a number from 1 to " + std::to_string(label::kMaxCopies));
      }
    }
    record::JobRow job;
    // The passed job is looked up while the record is still open read-only.
    if (const int status = FindPassedJob(line_.Operands[0], job); status != 0) return status;
    const label::LabelSetup setup = ReprintSetup(copies);
    // When the setup cannot be used, Problem says why.
    if (!setup.On) return Failed(setup.Problem);
    const auto form = label::LoadLabelForm(setup.Printer.Kind, setup.TemplatePath);
    if (!form->Problem().empty()) return Failed(form->Problem());
    const auto printer = label::MakeLabelPrinter(setup.Printer, kPrinterTimeoutMs);
    if (!printer) return Failed("this program cannot print to that printer");
    // A record file serves one process at a time: the reading one goes first.
    record_.reset();
    // Reopened under the tool's station name; each failure before this point returned without
    // opening the record for writing.
    auto opened = record::OpenProductionRecord(path_, kToolStation);
    if (!opened.Record) return Failed(opened.Error);
    const auto outcome = label::ReprintLabel(*opened.Record, job, *form, *printer, setup.Copies);
    // A failed reprint ends here, before any audit is written.
    if (!outcome.Reprinted) return Failed(outcome.Message);
    record::AuditEvent audit = outcome.Audit;
    // The audit names the user running the tool.
    audit.Engineer = sys::UserName();
    // The label has already printed and been marked, so a failure to add the audit is reported as
    // that and not as a failed reprint.
    if (auto added = opened.Record->AppendAudit(audit); !added) {
      return Failed(
          "the label of job " + std::to_string(job.Id) +
          " printed again and is marked reprinted, but the audit trail did not take it: " + added.error().Message);
    }
    out_ << "job " << job.Id << " (" << line_.Operands[0] << "): " << outcome.Message << '\n';
    return 0;
  }

  // The write job that passed holding `value` in any item; else the exit status, the reason
  // on err.
  int FindPassedJob(const std::string& value, record::JobRow& job) {
    // A holder that did not pass is remembered and the search goes on, since another item may hold
    // the value in a job that passed.
    std::optional<record::IssuedHolder> unpassed;
    for (int i = 0; i < kItemCount; ++i) {
      const auto holder = record_->FindIssued(static_cast<ItemId>(i), value);
      if (!holder) return Failed(holder.error().Message);
      if (!*holder) continue;
      if (!(*holder)->Passed()) {
        unpassed = **holder;
        continue;
      }
      // SearchJobs supplies the full JobRow that ReprintLabel needs; the holder names only the
      // job's id.
      const auto rows = record_->SearchJobs(value, kSearchLimit);
      if (!rows) return Failed(rows.error().Message);
      const auto found =
          std::find_if(rows->begin(), rows->end(), [&](const record::JobRow& row) { return row.Id == (*holder)->Job; });
      // If the holder's job is missing from the search result, the command fails instead of
      // printing a label for some other job.
      if (found == rows->end()) return Failed("job " + std::to_string((*holder)->Job) + " cannot be read");
      job = *found;
      return 0;
    }
    // A holder that did not pass is reported before "not issued", naming the last such job found.
    if (unpassed) return Failed(value + " is held by job " + std::to_string(unpassed->Job) + ", which did not pass");
    return Failed(value + " is not issued to any job");
  }

  // [Label] beside the program, each key the command line gives taken from it instead. The
  // reprint was asked for: Enabled= does not matter. A template given counts from the
  // working folder, a configured one from the station folder.
  label::LabelSetup ReprintSetup(std::optional<int> copies) const {
    const std::string folder = record::StationFolder(sys::ExecutableFolder());
    label::LabelKeys keys = ConfiguredLabelKeys(folder);
    keys.Enabled = "1";
    if (copies) keys.Copies = std::to_string(*copies);
    if (const auto printer = line_.Value("--printer")) keys.Printer = *printer;
    const auto givenTemplate = line_.Value("--template");
    if (givenTemplate) keys.Template = *givenTemplate;
    return label::ReadLabelSetup(keys, givenTemplate ? "" : folder);
  }

  int Stats() {
    const auto summary = record_->ReadSummary();
    if (!summary) return Failed(summary.error().Message);
    // The counters of every station, not only the one this program belongs to.
    const auto counters = record_->ReadCounters(record::CounterScope::AllStations);
    if (!counters) return Failed(counters.error().Message);
    line_.Has("--json") ? recordtool::PrintStatsJson(out_, shownPath_, *summary, *counters)
                        : recordtool::PrintStatsText(out_, shownPath_, *summary, *counters);
    return 0;
  }

  int Check() {
    const auto problems = record_->CheckIntegrity(record::CheckDepth::Full);
    // A check that cannot run exits 2; problems it finds exit 1.
    if (!problems) return Failed(problems.error().Message, kExitNotChecked);
    if (problems->empty()) out_ << "ok\n";
    for (const auto& problem : *problems) out_ << problem << '\n';
    return problems->empty() ? 0 : kExitDamaged;
  }

  int ListAudit() {
    const auto limit = Limit();
    if (!limit) return kExitUsage;
    record::AuditQuery query;
    // Capped at the audit's own page size.
    query.Limit = std::min(*limit, record::AuditQuery::kMaxPage);
    query.Station = Station();
    const auto entries = record_->ListAudit(query);
    if (!entries) return Failed(entries.error().Message);
    line_.Has("--json") ? recordtool::PrintAuditJson(out_, *entries) : recordtool::PrintAuditTable(out_, *entries);
    return 0;
  }

  int VerifyAudit() {
    const auto problems = record_->VerifyAudit(Station());
    if (!problems) return Failed(problems.error().Message, kExitNotChecked);
    // JSON takes the place of the "ok" line; the exit status is the same either way.
    if (line_.Has("--json")) {
      recordtool::PrintAuditProblemsJson(out_, *problems);
    } else {
      if (problems->empty()) out_ << "ok\n";
      for (const auto& problem : *problems) out_ << problem << '\n';
    }
    // Any problem found means the trail was tampered with (exit 1); none gives 0.
    return problems->empty() ? 0 : kExitDamaged;
  }

  // The --station filter, or nothing when it is not given; audit and outbox list pass it on as it
  // is.
  std::optional<std::string> Station() const { return line_.Value("--station"); }

  int ListReports() {
    const auto limit = Limit();
    if (!limit) return kExitUsage;
    record::ReportQuery query;
    // Capped at the job page size, as ReportListSql does as well.
    query.Limit = std::min(*limit, record::JobQuery::kMaxPage);
    query.Station = Station();
    // ParseOutbox has already refused an unknown state, so this always holds a state.
    if (line_.Has("--state")) query.State = record::ParseDeliveryState(*line_.Value("--state"));
    const auto reports = record_->ListReports(query);
    if (!reports) return Failed(reports.error().Message);
    line_.Has("--json") ? recordtool::PrintReportJson(out_, *reports)
                        : recordtool::PrintReportTable(out_, *reports, "no report is recorded");
    return 0;
  }

  // Read without a test, because ParseOutbox has already required a positive JOB for show and
  // retry.
  int64_t Job() const { return *PositiveNumber<int64_t>(line_.Operands[1]); }

  int ShowReports() {
    const auto reports = record_->ReportsOf(Job());
    if (!reports) return Failed(reports.error().Message);
    line_.Has("--json") ? recordtool::PrintReportJson(out_, *reports)
                        : recordtool::PrintReportTable(out_, *reports, "job " + line_.Operands[1] + " has no report");
    return 0;
  }

  // The record refuses a job without a failed report; the job's reports as they now stand
  // are printed back.
  int RetryReport() {
    // Without --endpoint nothing is passed, which asks to retry the job's failed reports to every
    // endpoint.
    const auto retried = record_->RetryReport(Job(), line_.Value("--endpoint"));
    if (!retried) return Failed(retried.error().Message);
    // Printing goes through ShowReports, which reads the JOB operand again.
    return ShowReports();
  }

  // Only a record on a server holds a pool. A file is opened read-only all the same: it
  // refuses the range with its own message, and is neither created nor brought up to date
  // by a command that cannot change it.
  record::OpenResult OpenForPool() const {
    const auto mode = record::IsServerLocation(path_) ? record::OpenMode::ReadWrite : record::OpenMode::ReadOnly;
    return record::OpenProductionRecord(path_, kToolStation, mode);
  }

  int ShowPool() {
    const auto ranges = record_->ReadPool();
    if (!ranges) return Failed(ranges.error().Message);
    line_.Has("--json") ? recordtool::PrintPoolJson(out_, *ranges) : recordtool::PrintPoolTable(out_, *ranges);
    return 0;
  }

  // The record checks the range (its form, its order, and that none of its values is issued
  // or held); the range as it now stands is printed back.
  int SetPool() {
    // ParsePool has refused an unknown key, so this holds an item.
    const ItemId item = *record::ItemFromKey(line_.Operands[1]);
    if (auto set = record_->SetPoolRange(item, line_.Operands[2], line_.Operands[3]); !set)
      return Failed(set.error().Message);
    auto ranges = record_->ReadPool();
    // The range is already stored, so a failed read-back is reported as that and not as a failed
    // set.
    if (!ranges) return Failed("the range is set, but reading it back failed: " + ranges.error().Message);
    // Only the range just set is printed; pool set refuses --json, so the table is the only form.
    std::erase_if(*ranges, [&](const record::PoolRange& range) { return range.Item != item; });
    recordtool::PrintPoolTable(out_, *ranges);
    return 0;
  }

  // The database is the one --admin names: a station's config.ini names its own role.
  int SetUp() {
    // FitsTogether has required --admin for setup, so the value is present.
    const std::string uri = *line_.Value("--admin");
    if (!record::IsServerLocation(uri)) return Failed("setup is for a record on a PostgreSQL server: --admin URI");
    const record::postgresroles::LineLogins named{line_.Values("--station-login"), line_.Values("--engineer-login")};
    if (auto done = record::postgresroles::SetUpLineServer(uri, named); !done) return Failed(done.error().Message);
    out_ << record::ShownLocation(uri) << ": the record belongs to " << record::postgresroles::kOwnerRole
         << " (no login); stations log in as members of " << record::postgresroles::kStationGroup << ", engineers of "
         << record::postgresroles::kEngineerGroup << '\n';
    // Repeats each login named, grouped by the role group it was added to.
    for (const auto& [group, names] : {std::pair{record::postgresroles::kStationGroup, named.Stations},
                                       std::pair{record::postgresroles::kEngineerGroup, named.Engineers}}) {
      for (const std::string& name : names) out_ << name << " is a member of " << group << '\n';
    }
    return 0;
  }

  // backup and restore: a record file's, done below the record's interface.
  int CopyFile() {
    const std::string& file = line_.Operands[0];
    // backup and restore work on a SQLite file; a server location is sent to pg_dump or pg_restore
    // instead.
    if (record::IsServerLocation(path_)) {
      return Failed("the production record " + shownPath_ + " is on a PostgreSQL server: use " +
                    kServerTools.at(line_.Command) + " for it");
    }
    record::sqlitebackup::Copied copied;
    std::string error;
    if (line_.Command == "backup") {
      if (!record::sqlitebackup::Backup(path_, file, copied, error)) return Failed(error);
      out_ << file << ": a copy of " << path_ << " with " << copied.Jobs << " jobs\n";
      return 0;
    }
    // Restore takes FILE as the source and the record as the destination, the reverse of Backup's
    // argument order.
    if (!record::sqlitebackup::Restore(file, path_, copied, error)) return Failed(error);
    out_ << path_ << ": restored from " << file << ", " << copied.Jobs << " jobs; "
         << (copied.Kept.empty() ? "it held nothing before" : "the record as it was is kept as " + copied.Kept) << '\n';
    return 0;
  }

  int Export() {
    record::JobQuery query;
    query.Limit = kExportPage;
    query.OldestFirst = true;
    // --from gives the first moment included, and --to becomes the first moment after the range,
    // so the query covers From up to but not including Before.
    for (const auto& [option, upper] : {std::pair{"--from", false}, std::pair{"--to", true}}) {
      if (!line_.Has(option)) continue;
      auto bound = TimeBound(*line_.Value(option), upper);
      if (!bound) return Usage(std::string(option) + " needs a date YYYY-MM-DD or a time YYYY-MM-DDThh:mm[:ss]");
      (upper ? query.Before : query.From) = std::move(bound);
    }
    const std::string file = *line_.Value("--csv");
    // FILE "-" writes to standard output, where nothing is removed on failure.
    return file == "-" ? ExportTo(out_, query, "standard output") : ExportToFile(file, query);
  }

  int ExportToFile(const std::string& file, const record::JobQuery& query) {
    std::error_code ignored;
    // Opening the record's own file for truncation would wipe it, so that path is refused before
    // the stream opens it; an error from equivalent, such as FILE not existing yet, counts as not
    // the same file.
    if (std::filesystem::equivalent(file, path_, ignored)) return Failed(file + " is the record itself");
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    if (!stream) return Failed("cannot write " + file);
    const int status = ExportTo(stream, query, file);
    // Closing flushes, and a failed close leaves the stream failed, which the next check catches.
    stream.close();
    if (status == 0 && stream) return 0;
    // A half-written export must not pass for a whole one.
    std::remove(file.c_str());
    // A read error keeps ExportTo's status and message; only a write failure adds its own message
    // here.
    return status != 0 ? status : Failed("cannot write " + file);
  }

  int ExportTo(std::ostream& stream, const record::JobQuery& query, const std::string& name) {
    stream << record::CsvHeaderLine();
    const auto read = record_->ForEachJob(query, [&](const record::JobRow& row) {
      stream << record::CsvLine(row);
      // A stream that fails stops the read, so a full disk does not keep the whole record being
      // read.
      return static_cast<bool>(stream);
    });
    if (!read) return Failed(read.error().Message);
    // Flushing before reporting success turns a late write error on standard output into a failure
    // as well.
    if (!stream.flush()) return Failed("cannot write " + name);
    return 0;
  }

  // The caller's parsed line, which outlives this run in RunRecordCommand.
  const sys::CommandLine& line_;
  std::ostream& out_;
  std::ostream& err_;
  // Set by Run; left empty for setup.
  std::string path_;
  std::string shownPath_;  // the path, or the server's URI without its password
  // Null until Run opens the record; Label resets it before reopening the record for writing.
  std::unique_ptr<record::CProductionRecord> record_;
};

}  // namespace

int RunRecordCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto line = Parse(args);
  // A parse error prints the message and the usage, and exits 2.
  if (!line) {
    err << "quendrix-record: " << line.error() << '\n' << kUsage;
    return kExitUsage;
  }
  // Help prints the usage to standard output and succeeds without opening anything.
  if (line->Help) {
    out << kUsage;
    return 0;
  }
  return CCommandRun(*line, out, err).Run();
}
