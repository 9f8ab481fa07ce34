#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "record/AuditChain.h"
#include "record/ProductionRecord.h"
#include "record/RawDatabase.h"
#include "record/RecordTestSupport.h"
#include "record/ServerUri.h"
#include "record/SqliteSchema.h"
#include "support/IndexDamage.h"
#include "support/LoopbackPrinter.h"
#include "support/PostgresCluster.h"
#include "support/RecordResults.h"
#include "support/TestPaths.h"

namespace {

using namespace record;
using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

struct ToolRun {
  int Status = -1;
  std::string Out, Err;
};

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::set<std::string> FileNames(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// A record with three jobs at known times: a pass, a fail whose message needs CSV quoting,
// and one a crash interrupted. The station name needs quoting as well, and so does the
// operator of the failed job (the others began with nobody signed in).
class RecordTool : public ::testing::Test, public RecordFile {
 protected:
  void SetUp() override {
    {
      auto record = Open("line 1, \"east\"");
      RunWriteJob(*record, Values("SN,0001", "00112233445A"), JobResult::Pass);
      const int64_t failed = StartWriteJob(*record, Values("SN0002", "00112233445B", "0A0000000001"));
      ASSERT_TRUE(Ok(record->SetValueNote(failed, ItemId::BM, ValueNote::Rework)));
      ASSERT_TRUE(Ok(record->FinishJob(failed, JobResult::Fail, 2500, "Write BtMac failed.\nretry \"now\"")));
      StartWriteJob(*record, Values("SN0003", "00112233445C"));
    }
    Reopen();
    RawDatabase(Path()).Exec(
        "UPDATE jobs SET started = printf('2024-05-%02dT08:00:00.000Z', id), "
        "finished = CASE WHEN finished IS NULL THEN NULL ELSE printf('2024-05-%02dT08:00:01.000Z', id) END, "
        "operator = CASE id WHEN 2 THEN 'Zoë, \"B\"' ELSE '' END");
  }

  ToolRun Run(const std::vector<std::string>& args, const std::string& program = Program()) const {
    return RunCommand(ShellQuoted(program), args);
  }
  // As the user nobody, to whom permission bits apply as they do to an engineer.
  ToolRun RunAsNobody(const std::vector<std::string>& args) const {
    return RunCommand("setpriv --reuid=nobody --regid=nogroup --clear-groups " + ShellQuoted(Program()), args);
  }
  ToolRun RunCommand(std::string command, const std::vector<std::string>& args) const {
    for (const auto& arg : args) command += " " + ShellQuoted(arg);
    command += " >" + ShellQuoted(output.File("out")) + " 2>" + ShellQuoted(output.File("err"));
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output.Read("out"), output.Read("err")};
  }
  ToolRun RunOnRecord(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--db", Path()});
    return Run(args);
  }

  static std::string Program() { return testpaths::BinDir() + "/quendrix-record"; }

  TempDir output;
};

TEST_F(RecordTool, ListPrintsTheLatestJobsNewestFirst) {
  const auto run = RunOnRecord({"list", "--limit", "2"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = run.Out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(run.Out.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 3u) << run.Out;
  std::istringstream header(lines[0]);
  const std::vector<std::string> names{std::istream_iterator<std::string>(header), {}};
  EXPECT_EQ(names, (std::vector<std::string>{"job", "started", "station", "operator", "kind", "result", "elapsed_ms",
                                             "sn", "wifi_mac", "bt_mac", "lan_mac", "imei", "detail"}));
  EXPECT_THAT(lines[0], StartsWith("job  started "));
  EXPECT_THAT(lines[1],
              StartsWith("3    2024-05-03T08:00:00.000Z  line 1, \"east\"  -          write  interrupted  -           "
                         "SN0003  00112233445C  -             -        -     -"));
  EXPECT_THAT(lines[2], StartsWith("2    2024-05-02T08:00:00.000Z  line 1, \"east\"  Zoë, \"B\"  write  fail"));
  EXPECT_THAT(lines[2], HasSubstr("Write BtMac failed. retry \"now\"; bt_mac rework"));
}

// A job still running has no result yet: the table says so where the CSV leaves it empty.
TEST_F(RecordTool, ListShowsAJobWithoutAResultAsRunning) {
  RawDatabase(Path()).Exec("UPDATE jobs SET result = NULL WHERE id = 3");
  const auto run = RunOnRecord({"list", "--limit", "1"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_THAT(run.Out, HasSubstr("  write  running  "));
}

TEST_F(RecordTool, ListAndFindPrintJson) {
  const auto list = RunOnRecord({"--json", "list"});
  ASSERT_EQ(list.Status, 0) << list.Err;
  EXPECT_THAT(list.Out, StartsWith("[\n  {\"job\":3,\"station\":\"line 1, \\\"east\\\"\",\"operator\":null,"));
  EXPECT_THAT(list.Out, HasSubstr("{\"job\":2,\"station\":\"line 1, \\\"east\\\"\",\"operator\":\"Zoë, \\\"B\\\"\","));
  EXPECT_THAT(list.Out, HasSubstr("\"detail\":\"Write BtMac failed.\\nretry \\\"now\\\"; bt_mac rework\""));
  EXPECT_THAT(list.Out, HasSubstr("{\"job\":1,"));
  EXPECT_THAT(list.Out, EndsWith("}\n]\n"));

  const auto find = RunOnRecord({"find", "00-11-22-33-44-5a", "--json"});
  ASSERT_EQ(find.Status, 0) << find.Err;
  EXPECT_THAT(find.Out, StartsWith("{\"value\":\"00-11-22-33-44-5a\",\"issued\":[{\"item\":\"wifi_mac\",\"job\":1,"
                                   "\"station\":\"line 1, \\\"east\\\"\",\"started\":\"2024-05-01T08:00:00.000Z\","
                                   "\"passed\":true,\"result\":\"pass\"}],\"jobs\":[\n  {\"job\":1,"));
}

TEST_F(RecordTool, FindSaysWhoHoldsAValueAndWhetherItIsIssued) {
  struct Case {
    const char* Value;
    const char* Says;
  };
  const Case cases[] = {
      {"00:11:22:33:44:5a",
       "00:11:22:33:44:5a is issued as wifi_mac by job 1 at station line 1, \"east\", "
       "2024-05-01T08:00:00.000Z, passed\n"},
      {"SN0003",
       "SN0003 is issued as sn by job 3 at station line 1, \"east\", 2024-05-03T08:00:00.000Z, "
       "interrupted (it may be on a device)\n"},
      {"SN0002", "SN0002 is not issued\njob "},
      {"SN9999", "SN9999 is not issued\nno job holds SN9999\n"},
  };
  for (const auto& c : cases) {
    const auto run = RunOnRecord({"find", c.Value});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_THAT(run.Out, StartsWith(c.Says));
  }
}

TEST_F(RecordTool, FindShowsTheLabelOfAUnitThatPassedWhileLabelsPrinted) {
  {
    auto record = Open("line 1, \"east\"");
    record->PrintLabels(true);
    const int64_t job = RunWriteJob(*record, Values("SN-L1"), JobResult::Pass);
    std::optional<LabelStatus> label;
    ASSERT_TRUE(Took(record->LabelOf(job), label));
    ASSERT_TRUE(Ok(record->MarkLabel(label->Id, LabelState::Pending, "the printer 10.0.0.7:9100 is out of paper")));
  }
  const auto text = RunOnRecord({"find", "SN-L1"});
  ASSERT_EQ(text.Status, 0) << text.Err;
  EXPECT_THAT(text.Out, HasSubstr(", passed; label pending after 1 try: the printer 10.0.0.7:9100 is out of paper\n"));
  EXPECT_THAT(RunOnRecord({"find", "SN-L1", "--json"}).Out,
              HasSubstr("\"result\":\"pass\",\"label\":{\"state\":\"pending\",\"attempts\":1,"));
}

// Two passes while labels printed: SN-L1's label printed, SN-L2's still pending.
class RecordToolLabels : public RecordTool {
 protected:
  void SetUp() override {
    RecordTool::SetUp();
    auto record = Open("line 1, \"east\"");
    record->PrintLabels(true);
    printedJob_ = RunWriteJob(*record, Values("SN-L1", "00112233445D"), JobResult::Pass);
    RunWriteJob(*record, Values("SN-L2"), JobResult::Pass);
    ASSERT_TRUE(Ok(record->MarkLabel(Label(*record, printedJob_).Id, LabelState::Printed, "")));
    output.Write("label.zpl", "^XA^FD{sn} {wifi_mac:colons}^FS^XZ");
  }

  static LabelStatus Label(CProductionRecord& record, int64_t job) {
    std::optional<LabelStatus> label;
    EXPECT_TRUE(Took(record.LabelOf(job), label));
    return label.value_or(LabelStatus{});
  }
  LabelStatus PrintedLabel() const { return Label(*Open(), printedJob_); }

  ToolRun Reprint(const std::string& value, std::vector<std::string> more = {}) const {
    std::vector<std::string> args{"label", value, "--printer", printer_.Uri(), "--template", output.File("label.zpl")};
    args.insert(args.end(), more.begin(), more.end());
    return RunOnRecord(args);
  }

  CLoopbackPrinter printer_{CLoopbackPrinter::Behaviour::Ready};
  int64_t printedJob_ = 0;
};

TEST_F(RecordToolLabels, LabelPrintsThePassedJobsLabelAgainAndRecordsTheReprint) {
  const auto run = Reprint("00:11:22:33:44:5D", {"--copies", "2"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "job " + std::to_string(printedJob_) +
                         " (00:11:22:33:44:5D): reprinted 2 copies; the printer answered ready\n");
  const std::string zpl = "^XA^FDSN-L1 00:11:22:33:44:5D^FS^XZ";
  EXPECT_EQ(printer_.WaitForConnections(1, std::chrono::seconds(30)), std::vector<std::string>{zpl + zpl});
  const LabelStatus label = PrintedLabel();
  EXPECT_EQ(label.State, LabelState::Reprinted);
  EXPECT_EQ(label.Detail, "reprinted 2 copies; the printer answered ready");

  std::vector<AuditEntry> trail;
  ASSERT_TRUE(Took(Open()->ListAudit({}), trail));
  ASSERT_FALSE(trail.empty());
  EXPECT_EQ(trail[0].Event.Kind, AuditKind::LabelReprint);
  EXPECT_EQ(trail[0].Event.Field, "job " + std::to_string(printedJob_));
  EXPECT_EQ(trail[0].Event.Detail, label.Detail);
  EXPECT_FALSE(trail[0].Event.Engineer.empty());
  EXPECT_THAT(RunOnRecord({"audit"}).Out, HasSubstr("label_reprint"));
}

TEST_F(RecordToolLabels, LabelRefusesWhatCannotBeReprintedAndChangesNothing) {
  struct Case {
    std::string Value;
    std::vector<std::string> More;
    int Status;
    std::string Why;
  };
  const Case cases[] = {
      {"SN-NONE", {}, 1, "SN-NONE is not issued to any job"},
      {"SN0003", {}, 1, "SN0003 is held by job 3, which did not pass"},
      {"SN-L2", {}, 1, "is pending: only a label that printed can be reprinted"},
      {"SN-L1", {"--copies", "21"}, 2, "--copies needs a number from 1 to 20"},
      {"SN-L1", {"--printer", "lpt1"}, 1, "zpl://HOST:PORT"},
      {"SN-L1", {"--json"}, 2, "label prints no JSON"},
  };
  for (const Case& c : cases) {
    const auto run = Reprint(c.Value, c.More);
    EXPECT_EQ(run.Status, c.Status) << c.Value;
    EXPECT_THAT(run.Err, HasSubstr(c.Why)) << c.Value;
  }
  printer_.Behave(CLoopbackPrinter::Behaviour::PaperOut);
  const auto fault = Reprint("SN-L1");
  EXPECT_EQ(fault.Status, 1);
  EXPECT_THAT(fault.Err, HasSubstr("is out of paper"));
  EXPECT_TRUE(printer_.Labels().empty());
  EXPECT_EQ(PrintedLabel().State, LabelState::Printed);
  std::vector<AuditEntry> trail;
  ASSERT_TRUE(Took(Open()->ListAudit({}), trail));
  EXPECT_TRUE(trail.empty());
}

// The station's [Label] names the printer, the template (beside config.ini) and the copies,
// whether or not the station itself prints labels now.
TEST_F(RecordToolLabels, LabelTakesWhatTheCommandLineLeavesOutFromTheStationsLabelSection) {
  TempDir station;
  const std::string program = station.File("quendrix-record");
  std::filesystem::copy_file(Program(), program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  station.Write("unit.zpl", "^XA^FD{sn}^FS^XZ");
  station.Write("config.ini",
                "[Label]\r\nPrinter=" + printer_.Uri() + "\r\nTemplate=unit.zpl\r\nCopies=3\r\nEnabled=0\r\n");
  const auto run = Run({"--db", Path(), "label", "SN-L1"}, program);
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(printer_.WaitForConnections(1, std::chrono::seconds(30)),
            std::vector<std::string>{"^XA^FDSN-L1^FS^XZ^XA^FDSN-L1^FS^XZ^XA^FDSN-L1^FS^XZ"});
  EXPECT_EQ(PrintedLabel().Detail, "reprinted 3 copies; the printer answered ready");
}

TEST_F(RecordTool, StatsCountsTheRecord) {
  const auto run = RunOnRecord({"stats"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_THAT(run.Out, HasSubstr("jobs         3 (write 3, read 0, running 0)\n"));
  EXPECT_THAT(run.Out, HasSubstr("write jobs   pass 1, fail 1, aborted 0, interrupted 1\n"));
  EXPECT_THAT(run.Out, HasSubstr("values       7\n"));
  EXPECT_THAT(run.Out, HasSubstr("first job    2024-05-01T08:00:00.000Z\n"));
  EXPECT_THAT(run.Out, HasSubstr("counters     passed 1, failed 1, total 3"));
  const auto json = RunOnRecord({"stats", "--json"});
  EXPECT_THAT(json.Out, HasSubstr("\"write_results\":{\"pass\":1,\"fail\":1,\"aborted\":0,\"interrupted\":1}"));
}

TEST_F(RecordTool, ExportWritesRfc4180CsvOldestFirstWithinTheDates) {
  const std::string header =
      "job,station,operator,started,finished,kind,result,elapsed_ms,sn,wifi_mac,bt_mac,lan_mac,imei,detail\r\n";
  const std::string job1 =
      "1,\"line 1, \"\"east\"\"\",,2024-05-01T08:00:00.000Z,2024-05-01T08:00:01.000Z,write,pass,1200,\"SN,0001\","
      "00112233445A,,,,\r\n";
  const std::string job2 =
      "2,\"line 1, \"\"east\"\"\",\"Zoë, "
      "\"\"B\"\"\",2024-05-02T08:00:00.000Z,2024-05-02T08:00:01.000Z,write,fail,2500,SN0002,"
      "00112233445B,0A0000000001,,,\"Write BtMac failed.\nretry \"\"now\"\"; bt_mac rework\"\r\n";
  const std::string job3 =
      "3,\"line 1, \"\"east\"\"\",,2024-05-03T08:00:00.000Z,,write,interrupted,,SN0003,00112233445C,,,,\r\n";

  auto run = RunOnRecord({"export", "--csv", output.File("all.csv")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(output.Read("all.csv"), header + job1 + job2 + job3);

  run = RunOnRecord({"export", "--csv", "-", "--from", "2024-05-02", "--to", "2024-05-02"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, header + job2);
  run = RunOnRecord({"export", "--csv", "-", "--to", "2024-05-02T08:00"});
  EXPECT_EQ(run.Out, header + job1 + job2);
  run = RunOnRecord({"export", "--csv", "-", "--from", "2024-06-01"});
  EXPECT_EQ(run.Out, header);
}

TEST_F(RecordTool, EveryCommandLeavesTheRecordAndItsFolderAsTheyWere) {
  const std::string bytes = dir.Read("production.db");
  const auto names = FileNames(dir.Path());
  ASSERT_EQ(names, (std::set<std::string>{"production.db"}));
  const std::vector<std::vector<std::string>> commands = {
      {"list"},  {"list", "--json", "--limit", "1000"},     {"find", "SN0002"},
      {"stats"}, {"export", "--csv", output.File("x.csv")}, {"export", "--csv", Path()}};
  for (const auto& command : commands) {
    const auto run = RunOnRecord(command);
    EXPECT_EQ(run.Status, command.back() == Path() ? 1 : 0) << command[0] << ": " << run.Err;
    EXPECT_EQ(dir.Read("production.db"), bytes) << command[0];
    EXPECT_EQ(FileNames(dir.Path()), names) << command[0];
  }
}

// Only a shared record has a pool: a file refuses both commands with its own message, and
// the attempt to set a range changes no file, nor creates one where none was.
TEST_F(RecordTool, PoolCommandsOnAFileRecordFailWithTheRecordsMessage) {
  const std::string bytes = dir.Read("production.db");
  const auto names = FileNames(dir.Path());
  const std::vector<std::vector<std::string>> commands = {
      {"--db", Path(), "pool", "show"},
      {"--db", Path(), "pool", "show", "--json"},
      {"--db", Path(), "pool", "set", "wifi_mac", "00:11:22:33:44:00", "00:11:22:33:44:FF"},
      {"--db", Path(), "pool", "set", "sn", "SN1000", "SN1999"},
  };
  for (const auto& command : commands) {
    const auto run = Run(command);
    EXPECT_EQ(run.Status, 1) << command[3];
    EXPECT_THAT(run.Err, HasSubstr("shared ranges need a production record on a PostgreSQL server, not in a file"));
    EXPECT_TRUE(run.Out.empty()) << run.Out;
    EXPECT_EQ(dir.Read("production.db"), bytes) << command[3];
    EXPECT_EQ(FileNames(dir.Path()), names) << command[3];
  }
  TempDir empty;
  const auto missing = Run({"--db", empty.File("line.db"), "pool", "set", "imei", "35000000000000", "35000000000999"});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_THAT(missing.Err, HasSubstr("there is no production record"));
  EXPECT_FALSE(std::filesystem::exists(empty.File("line.db")));
}

TEST_F(RecordTool, ReadsARecordAStationHasOpen) {
  auto station = Open();
  RunWriteJob(*station, Values("SN-live"), JobResult::Pass);
  ASSERT_TRUE(std::filesystem::exists(Path() + "-wal"));
  const std::string bytes = dir.Read("production.db");
  const auto run = RunOnRecord({"find", "SN-live"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_THAT(run.Out, HasSubstr("SN-live is issued as sn by job 4"));
  EXPECT_EQ(dir.Read("production.db"), bytes);
}

// Every file of the folders with its size, a hash of its bytes and its modification time.
using FolderState = std::map<std::string, std::string>;
FolderState StateOf(const std::vector<std::string>& folders) {
  FolderState state;
  for (const auto& folder : folders) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes(std::istreambuf_iterator<char>(in), {});
      const auto modified = entry.is_symlink() ? std::filesystem::file_time_type() : entry.last_write_time();
      state[entry.path()] = std::to_string(bytes.size()) + " bytes, hash " +
                            std::to_string(std::hash<std::string>()(bytes)) + ", modified " +
                            std::to_string(modified.time_since_epoch().count());
    }
  }
  return state;
}

// Makes a folder and its files read-only for as long as it lives (bits that stop anyone but
// root, so the tests compare the folders' state as well).
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::string folder) : folder_(std::move(folder)) { Set(0555, 0444); }
  ~ReadOnlyFolder() { Set(0755, 0644); }

 private:
  void Set(int folder, int files) const {
    using std::filesystem::perms;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      if (!entry.is_symlink()) std::filesystem::permissions(entry.path(), static_cast<perms>(files));
    }
    std::filesystem::permissions(folder_, static_cast<perms>(folder));
  }
  std::string folder_;
};

// A station's record read through a link, as the package's /usr/lib/quendrix/production.db
// is, and directly, in each state a station leaves it in. The log and its index lie beside
// the real file: the tool reads the job only the log holds, and creates or changes no file
// in either folder, read-only as they are (as root too, and as another user).
TEST_F(RecordTool, ReadsTheRecordThroughALinkInEveryStateAStationLeavesIt) {
  enum class Left { Closed, Open, DiedWithIndex, DiedWithoutIndex };
  struct Case {
    const char* Name;
    Left State;
  };
  const Case cases[] = {{"closed", Left::Closed},
                        {"open in a running station", Left::Open},
                        {"a dead station's -wal and -shm", Left::DiedWithIndex},
                        {"a dead station's -wal alone", Left::DiedWithoutIndex}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    RecordFile station;
    std::filesystem::copy_file(Path(), station.Path());
    auto live = station.Open();
    RunWriteJob(*live, Values("SN-live"), JobResult::Pass);
    if (c.State == Left::Closed) live.reset();
    // A dead station's files: a copy no process has open.
    TempDir dead;
    const bool died = c.State == Left::DiedWithIndex || c.State == Left::DiedWithoutIndex;
    if (died) {
      std::vector<std::string> suffixes = {"", "-wal"};
      if (c.State == Left::DiedWithIndex) suffixes.push_back("-shm");
      for (const auto& suffix : suffixes) {
        std::filesystem::copy_file(station.Path() + suffix, dead.File("production.db") + suffix);
      }
    }
    const std::string real = died ? dead.File("production.db") : station.Path();
    ASSERT_EQ(std::filesystem::exists(real + "-wal"), c.State != Left::Closed);
    TempDir links;
    std::filesystem::create_symlink(real, links.File("production.db"));

    const std::vector<std::string> folders = {links.Path(), std::filesystem::path(real).parent_path()};
    ReadOnlyFolder lockedLinks(folders[0]), lockedRecord(folders[1]);
    const FolderState before = StateOf(folders);
    std::vector<ToolRun> runs = {Run({"--db", links.File("production.db"), "find", "SN-live"}),
                                 Run({"--db", links.File("production.db"), "stats"}),
                                 Run({"--db", real, "find", "SN-live"})};
    if (getuid() == 0) runs.push_back(RunAsNobody({"--db", links.File("production.db"), "find", "SN-live"}));
    for (const auto& run : runs) {
      EXPECT_EQ(run.Status, 0) << run.Err;
      EXPECT_THAT(run.Out, AnyOf(StartsWith("SN-live is issued as sn by job 4 at station station-1"),
                                 HasSubstr("jobs         4 (write 4, read 0, running 0)\n")));
    }
    EXPECT_EQ(StateOf(folders), before);
    // The private copy a dead station's lone log is read from is gone with the tool.
    EXPECT_THAT(FileNames(std::filesystem::temp_directory_path()), Not(Contains(StartsWith("quendrix-record-"))));
  }
}

// check's exit status tells a whole record (0) from a damaged one (1) and from one it could
// not check (2), and it prints what it found.
TEST_F(RecordTool, CheckSaysWhetherTheRecordIsWholeByItsExitStatus) {
  TempDir other;
  std::filesystem::copy_file(Path(), other.File("damaged.db"));
  DamageIndexEntry(other.File("damaged.db"), "job_values_by_value", "SN0002");
  struct Case {
    std::vector<std::string> Args;
    int Status;
    const char* Out;
    const char* Err;
  };
  const Case cases[] = {
      {{"--db", Path(), "check"}, 0, "ok\n", ""},
      {{"--db", other.File("damaged.db"), "check"}, 1, "job_values_by_value", ""},
      {{"--db", other.File("none.db"), "check"}, 2, "", "there is no production record"},
      {{"--db", Path(), "check", "--json"}, 2, "", "check prints no JSON"},
      {{"--db", Path(), "check", "now"}, 2, "", "wrong number of arguments for check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.back());
    const auto run = Run(c.Args);
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    EXPECT_THAT(run.Out, HasSubstr(c.Out));
    if (*c.Out == 0) {
      EXPECT_EQ(run.Out, "");
    }
    EXPECT_THAT(run.Err, HasSubstr(c.Err));
  }
  EXPECT_THAT(Run({"--help"}).Out, HasSubstr("  check "));
}

// The trail is listed newest first, filtered by station; --verify's exit status says whether
// it is whole, tampered with (the problems printed), or could not be checked.
TEST_F(RecordTool, AuditListsTheTrailAndVerifySaysByItsExitStatusWhetherItWasTamperedWith) {
  for (const char* station : {"east", "west"}) {
    auto record = Open(station);
    AuditEvent unlock;
    unlock.Kind = AuditKind::EngineerUnlock;
    unlock.Engineer = "anna";
    ASSERT_TRUE(Ok(record->AppendAudit(unlock)));
    AuditEvent change;
    change.Field = "AutoMode";
    change.OldValue = "0";
    change.NewValue = "1";
    change.Engineer = "anna";
    ASSERT_TRUE(Ok(record->AppendAudit(change)));
  }
  const auto list = RunOnRecord({"audit", "--station", "east", "--limit", "1"});
  EXPECT_EQ(list.Status, 0) << list.Err;
  EXPECT_THAT(list.Out, StartsWith("id "));
  EXPECT_THAT(list.Out, HasSubstr("east"));
  EXPECT_THAT(list.Out, HasSubstr("AutoMode"));
  EXPECT_THAT(list.Out, Not(HasSubstr("unlock")));
  EXPECT_THAT(list.Out, Not(HasSubstr("west")));
  const auto json = RunOnRecord({"audit", "--json"});
  EXPECT_THAT(json.Out, HasSubstr("\"kind\":\"unlock\",\"operator\":\"\",\"engineer\":\"anna\""));
  EXPECT_THAT(json.Out, HasSubstr("\"prev_hash\":\"" + kAuditGenesis + "\""));

  TempDir other;
  std::filesystem::copy_file(Path(), other.File("tampered.db"));
  RawDatabase(other.File("tampered.db")).Exec("UPDATE audit SET engineer = 'bob' WHERE station = 'west' AND seq = 1");
  struct Case {
    std::vector<std::string> Args;
    int Status;
    const char* Out;
    const char* Err;
  };
  const Case cases[] = {
      {{"--db", Path(), "audit", "--verify"}, 0, "ok\n", ""},
      {{"--db", other.File("tampered.db"), "audit", "--verify"}, 1, "station west: row 1 was edited", ""},
      {{"--db", other.File("tampered.db"), "audit", "--verify", "--station", "east"}, 0, "ok\n", ""},
      {{"--db", other.File("tampered.db"), "audit", "--verify", "--json"}, 1, "{\"ok\":false,\"problems\":[", ""},
      {{"--db", other.File("none.db"), "audit", "--verify"}, 2, "", "there is no production record"},
      {{"--db", Path(), "list", "--verify"}, 2, "", "--verify does not go with list"},
      {{"--db", Path(), "audit", "--limit", "none"}, 2, "", "--limit needs a positive number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args[1] + " " + c.Args.back());
    const auto run = Run(c.Args);
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    EXPECT_THAT(run.Out, HasSubstr(c.Out));
    EXPECT_THAT(run.Err, HasSubstr(c.Err));
  }
  EXPECT_THAT(Run({"--help"}).Out, HasSubstr("  audit [--verify]"));
}

TEST_F(RecordTool, RefusesMissingOrDamagedRecordsAndWrongCommandLines) {
  struct Case {
    std::vector<std::string> Args;
    int Status;
    const char* Error;
  };
  TempDir other;
  other.Write("damaged.db", "SQLite format 3" + std::string(4000, '\x7f'));
  const Case cases[] = {
      {{"--db", other.File("none.db"), "list"}, 1, "there is no production record"},
      {{"--db", other.File("damaged.db"), "stats"}, 1, "is not a production record or is damaged"},
      {{"--db", Path(), "export", "--csv", other.File("gone/x.csv")}, 1, "cannot write"},
      {{"--db", Path()}, 2, "no command"},
      {{"--db", Path(), "find"}, 2, "wrong number of arguments for find"},
      {{"--db", Path(), "list", "--limit", "0"}, 2, "--limit needs a positive number"},
      {{"--db", Path(), "list", "--csv", "x"}, 2, "--csv does not go with list"},
      {{"--db", Path(), "export", "--csv", "-", "--from", "May 1"}, 2, "--from needs a date"},
      {{"--db", Path(), "export"}, 2, "export needs --csv FILE"},
      {{"--db", Path(), "dump"}, 2, "unknown command dump"},
      {{"--db"}, 2, "--db needs a value"},
      {{"--db", Path(), "pool"}, 2, "pool needs show or set"},
      {{"--db", Path(), "pool", "drain"}, 2, "unknown pool command drain"},
      {{"--db", Path(), "pool", "show", "wifi_mac"}, 2, "wrong number of arguments for pool show"},
      {{"--db", Path(), "pool", "set", "wifi_mac", "001122334400"}, 2, "wrong number of arguments for pool set"},
      {{"--db", Path(), "pool", "set", "wifimac", "001122334400", "0011223344FF"}, 2, "unknown item wifimac"},
      {{"--db", Path(), "pool", "set", "sn", "A1", "A9", "--json"}, 2, "pool set prints no JSON"},
      {{"--db", Path(), "pool", "show", "--limit", "3"}, 2, "--limit does not go with pool"},
      {{"--db", Path(), "outbox"}, 2, "outbox needs list, show or retry"},
      {{"--db", Path(), "outbox", "send"}, 2, "unknown outbox command send"},
      {{"--db", Path(), "outbox", "show"}, 2, "wrong number of arguments for outbox show"},
      {{"--db", Path(), "outbox", "show", "two"}, 2, "outbox show needs a job number"},
      {{"--db", Path(), "outbox", "list", "--endpoint", "mes"}, 2, "--endpoint does not go with outbox list"},
      {{"--db", Path(), "outbox", "retry", "4", "--limit", "2"}, 2, "--limit does not go with outbox retry"},
      {{"--db", Path(), "outbox", "retry", "4", "--json"}, 2, "outbox retry prints no JSON"},
      {{"--db", Path(), "outbox", "list", "--state", "lost"}, 2, "--state needs pending, delivered or failed"},
      {{"--db", Path(), "list", "--state", "failed"}, 2, "--state does not go with list"},
      {{"--db", Path(), "backup"}, 2, "wrong number of arguments for backup"},
      {{"--db", Path(), "restore", other.File("x.db"), "--json"}, 2, "restore prints no JSON"},
      {{"--db", "postgresql://line:secret@db.invalid/quendrix", "backup", other.File("x.db")},
       1,
       "the production record postgresql://line@db.invalid/quendrix is on a PostgreSQL server: use pg_dump"},
      {{"--db", "postgresql://line:secret@db.invalid/quendrix", "restore", other.File("x.db")},
       1,
       "is on a PostgreSQL server: use pg_restore"},
  };
  for (const auto& c : cases) {
    const auto run = Run(c.Args);
    EXPECT_EQ(run.Status, c.Status) << c.Error;
    EXPECT_THAT(run.Err, HasSubstr(c.Error));
    EXPECT_THAT(run.Err, Not(HasSubstr("secret")));
    EXPECT_TRUE(run.Out.empty()) << run.Out;
  }
  EXPECT_FALSE(std::filesystem::exists(other.File("x.db")));
  EXPECT_EQ(other.Read("damaged.db"), "SQLite format 3" + std::string(4000, '\x7f'));
  const auto help = Run({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_THAT(help.Out, StartsWith("usage: quendrix-record"));
  EXPECT_THAT(help.Out, HasSubstr("pool set ITEM START END"));
}

TEST_F(RecordTool, WithoutDbItReadsTheRecordConfigIniNamesBesideTheProgram) {
  TempDir station;
  const std::string program = station.File("quendrix-record");
  std::filesystem::copy_file(Program(), program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);

  // No config.ini: production.db beside the program.
  EXPECT_THAT(Run({"list"}, program).Err, HasSubstr("there is no production record " + station.File("production.db")));
  std::filesystem::copy_file(Path(), station.File("production.db"));
  EXPECT_EQ(Run({"list"}, program).Status, 0);

  // A relative name, with the "\" stations write, is relative to the config.ini folder.
  std::filesystem::create_directory(station.File("records"));
  std::filesystem::rename(station.File("production.db"), station.File("records/line.db"));
  station.Write("config.ini", "[System]\r\nREAD=0\r\n[Production]\r\nDatabase = records\\line.db\r\n");
  const auto run = Run({"find", "SN0002"}, program);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_THAT(run.Out, HasSubstr("SN0002"));

  // A server's URI is the record's location as written: no file beside config.ini is made of
  // it, whether the command reads or sets the pool.
  station.Write("config.ini", "[Production]\r\nDatabase = postgresql://line-db/quendrix \r\n");
  const auto names = FileNames(station.Path());
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"pool", "show"}, std::vector<std::string>{"pool", "set", "sn", "A1", "A9"}}) {
    const auto server = Run(command, program);
    EXPECT_EQ(server.Status, 1) << command[1];
    EXPECT_THAT(server.Err, Not(HasSubstr(station.Path() + "postgresql"))) << server.Err;
    EXPECT_EQ(FileNames(station.Path()), names) << command[1];
  }
}

// --- Backup and restore of a record file ------------------------------------------------

// A station has the record open and another connection is amid a write: the backup holds
// what is committed, the log's jobs too, as one file in rollback-journal mode, and nothing
// is left beside it. It never replaces a file.
TEST_F(RecordTool, BackupCopiesARecordAStationWritesAsOneWholeFile) {
  auto station = Open();
  RunWriteJob(*station, Values("SN-live"), JobResult::Pass);
  ASSERT_TRUE(std::filesystem::exists(Path() + "-wal"));
  TempDir backups;
  const std::string copy = backups.File("monday.db");
  ToolRun run;
  {
    RawDatabase writer(Path());
    writer.Exec(
        "BEGIN IMMEDIATE; INSERT INTO jobs(station, kind, started) VALUES('x', 'read', '2024-06-01T00:00:00Z')");
    run = Run({"--db", Path(), "backup", copy});
    writer.Exec("ROLLBACK");
  }
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, copy + ": a copy of " + Path() + " with 4 jobs\n");
  EXPECT_EQ(FileNames(backups.Path()), (std::set<std::string>{"monday.db"}));

  const auto stats = Run({"--db", copy, "stats"});
  EXPECT_THAT(stats.Out, HasSubstr("jobs         4 (write 4, read 0, running 0)\n"));
  EXPECT_THAT(Run({"--db", copy, "find", "SN-live"}).Out, StartsWith("SN-live is issued as sn by job 4"));
  EXPECT_EQ(RawDatabase(copy).Text("PRAGMA journal_mode"), "delete");
  EXPECT_EQ(FileNames(backups.Path()), (std::set<std::string>{"monday.db"}));

  const std::string bytes = backups.Read("monday.db");
  const auto again = Run({"--db", Path(), "backup", copy});
  EXPECT_EQ(again.Status, 1);
  EXPECT_THAT(again.Err, HasSubstr(copy + " already exists"));
  EXPECT_EQ(backups.Read("monday.db"), bytes);
  EXPECT_EQ(FileNames(backups.Path()), (std::set<std::string>{"monday.db"}));
}

// Each refusal leaves the record and its folder as they were.
TEST_F(RecordTool, RestoreRefusesWhatIsNoWholeRecordAndARecordAStationHolds) {
  TempDir backups;
  const auto copyOfRecord = [&](const std::string& name) {
    std::filesystem::copy_file(Path(), backups.File(name));
    return backups.File(name);
  };
  struct Case {
    const char* Name;
    std::function<std::string()> Backup;  // returns the backup to restore
    std::string Error;
    bool StationOpen = false;
  };
  const Case cases[] = {
      {"missing", [&] { return backups.File("none.db"); }, "there is no backup"},
      {"not SQLite",
       [&] {
         backups.Write("text.db", std::string(8192, 'x'));
         return backups.File("text.db");
       },
       "is not a production record or is damaged"},
      {"empty",
       [&] {
         backups.Write("empty.db", "");
         return backups.File("empty.db");
       },
       "empty.db is empty: no station has written to it yet"},
      {"another program's database",
       [&] {
         RawDatabase(backups.File("parts.db")).Exec("CREATE TABLE parts(x)");
         return backups.File("parts.db");
       },
       "parts.db is not a production record"},
      {"an index altered",
       [&] {
         const std::string path = copyOfRecord("index.db");
         DamageIndexEntry(path, "job_values_by_value", "SN0002");
         return path;
       },
       "index.db is damaged: the index job_values_by_value does not match"},
      {"a page destroyed",
       [&] {
         const std::string path = copyOfRecord("page.db");
         std::string bytes = backups.Read("page.db");
         bytes.replace(bytes.size() - 4096, 4096, std::string(4096, '\x7f'));
         backups.Write("page.db", bytes);
         return path;
       },
       "page.db is damaged: "},
      {"newer schema",
       [&] {
         const std::string path = copyOfRecord("newer.db");
         RawDatabase(path).Exec("PRAGMA user_version = 99");
         return path;
       },
       "was written by a newer Quendrix (record version 99"},
      {"the record itself", [&] { return Path(); }, "is the record itself"},
      {"a station holds the record", [&] { return copyOfRecord("whole.db"); },
       "a Quendrix station uses the production record " + Path() + ": close it before restoring", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string backup = c.Backup();
    auto station = c.StationOpen ? Open() : nullptr;
    const std::string bytes = dir.Read("production.db");
    const auto names = FileNames(dir.Path());
    const auto run = Run({"--db", Path(), "restore", backup});
    EXPECT_EQ(run.Status, 1);
    EXPECT_THAT(run.Err, HasSubstr(c.Error));
    EXPECT_EQ(run.Out, "");
    EXPECT_TRUE(dir.Read("production.db") == bytes) << "the record changed";
    EXPECT_EQ(FileNames(dir.Path()), names);
  }
}

// The record as it was is kept beside it, and the backup goes into the record's own file
// (same inode: owner, mode and a sticky folder's rules stay), ready for a station.
TEST_F(RecordTool, RestorePutsABackupBackAndKeepsTheRecordAsItWas) {
  TempDir backups;
  const std::string monday = backups.File("monday.db");
  ASSERT_EQ(Run({"--db", Path(), "backup", monday}).Status, 0);
  RunWriteJob(*Open(), Values("SN-after"), JobResult::Pass);
  struct stat before {};
  ASSERT_EQ(stat(Path().c_str(), &before), 0);

  const auto run = Run({"--db", Path(), "restore", monday});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_THAT(run.Out, StartsWith(Path() + ": restored from " + monday + ", 3 jobs; the record as it was is kept as " +
                                  Path() + ".before-restore-"));
  std::string kept;
  for (const auto& name : FileNames(dir.Path())) {
    if (name.rfind("production.db.before-restore-", 0) == 0) kept = dir.File(name);
  }
  EXPECT_THAT(kept, ::testing::MatchesRegex(".*\\.before-restore-[0-9]{8}T[0-9]{6}Z"));
  EXPECT_THAT(run.Out, EndsWith(kept + "\n"));
  struct stat after {};
  ASSERT_EQ(stat(Path().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);

  EXPECT_THAT(Run({"--db", Path(), "stats"}).Out, HasSubstr("jobs         3 (write 3, read 0, running 0)\n"));
  EXPECT_THAT(Run({"--db", Path(), "find", "SN-after"}).Out, StartsWith("SN-after is not issued\nno job holds"));
  EXPECT_THAT(Run({"--db", kept, "stats"}).Out, HasSubstr("jobs         4 (write 4, read 0, running 0)\n"));
  EXPECT_THAT(Run({"--db", kept, "find", "SN-after"}).Out, StartsWith("SN-after is issued as sn by job 4"));
  EXPECT_EQ(RawDatabase(Path()).Text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(RunWriteJob(*Open(), Values("SN-next"), JobResult::Pass), 4);
}

// Reports as the station's sender left them: job 4's delivered to the MES, job 5's failed
// there and pending to the ERP, job 6's pending after a try.
class RecordToolOutbox : public RecordTool {
 protected:
  void SetUp() override {
    RecordTool::SetUp();
    auto record = Open("west");
    record->ReportTo("mes");
    RunWriteJob(*record, Values("SN0004"), JobResult::Pass);
    RunWriteJob(*record, Values("SN0005"), JobResult::Fail);
    RunWriteJob(*record, Values("SN0006"), JobResult::Pass);
    record->ReportTo("erp");
    const int64_t both = StartWriteJob(*record, Values("SN0007"));
    record.reset();
    record = Reopen();
    record->ReportTo("erp");
    ASSERT_TRUE(Ok(record->ResumeInterrupted(both)));
    ASSERT_TRUE(Ok(record->FinishJob(both, JobResult::Pass, 10, "")));
    ASSERT_TRUE(Ok(record->MarkReport(4, "mes", DeliveryState::Delivered, "accepted", "")));
    ASSERT_TRUE(Ok(record->MarkReport(5, "mes", DeliveryState::Failed, "400 unknown\nserial", "")));
    ASSERT_TRUE(Ok(record->MarkReport(6, "mes", DeliveryState::Pending, "503", "2030-01-01T00:00:00Z")));
    record.reset();
    RawDatabase(Path()).Exec("UPDATE reports SET changed = '2024-06-0' || job || 'T09:00:00.000Z'");
  }
};

TEST_F(RecordToolOutbox, ListShowsTheReportsNewestJobFirstFilteredAndAsJson) {
  const auto all = RunOnRecord({"outbox", "list"});
  ASSERT_EQ(all.Status, 0) << all.Err;
  EXPECT_EQ(
      all.Out,
      "job  station  endpoint  state      attempts  next                      changed                   answer\n"
      "7    west     erp       pending    0         -                         2024-06-07T09:00:00.000Z  -\n"
      "6    west     mes       pending    1         2030-01-01T00:00:00.000Z  2024-06-06T09:00:00.000Z  503\n"
      "5    west     mes       failed     1         -                         2024-06-05T09:00:00.000Z  400 unknown "
      "serial\n"
      "4    west     mes       delivered  0         -                         2024-06-04T09:00:00.000Z  accepted\n");
  const auto page = RunOnRecord({"outbox", "list", "--state", "pending", "--limit", "1"});
  ASSERT_EQ(page.Status, 0) << page.Err;
  EXPECT_THAT(page.Out, EndsWith("\n7    west     erp       pending  0         -     2024-06-07T09:00:00.000Z  -\n"));
  const auto none = RunOnRecord({"outbox", "list", "--station", "east"});
  ASSERT_EQ(none.Status, 0) << none.Err;
  EXPECT_EQ(none.Out, "no report is recorded\n");
  const auto json = RunOnRecord({"--json", "outbox", "list", "--state", "failed"});
  ASSERT_EQ(json.Status, 0) << json.Err;
  EXPECT_EQ(json.Out,
            "[\n  {\"job\":5,\"station\":\"west\",\"endpoint\":\"mes\",\"schema_version\":1,\"state\":\"failed\","
            "\"attempts\":1,\"next_attempt\":null,\"changed\":\"2024-06-05T09:00:00.000Z\","
            "\"answer\":\"400 unknown\\nserial\"}\n]\n");
}

// show reads the record as every listing does; retry needs it writable, so a file is refused
// while its station runs, and the record refuses a job without a failed report.
TEST_F(RecordToolOutbox, ShowPrintsAJobsReportsAndRetryMakesAFailedOnePendingAgain) {
  const auto shown = RunOnRecord({"outbox", "show", "4"});
  ASSERT_EQ(shown.Status, 0) << shown.Err;
  EXPECT_THAT(shown.Out,
              EndsWith("\n4    west     mes       delivered  0         -     2024-06-04T09:00:00.000Z  accepted\n"));
  EXPECT_EQ(RunOnRecord({"outbox", "show", "1"}).Out, "job 1 has no report\n");
  {
    auto station = Open("west");
    const auto busy = RunOnRecord({"outbox", "retry", "5"});
    EXPECT_EQ(busy.Status, 1);
    EXPECT_THAT(busy.Err, HasSubstr("another Quendrix on this computer uses the production record"));
  }
  for (const auto& [args, refusal] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"outbox", "retry", "5", "--endpoint", "erp"}, "job 5 has no failed report to erp"},
           {{"outbox", "retry", "4"}, "job 4 has no failed report"},
       }) {
    const auto refused = RunOnRecord(args);
    EXPECT_EQ(refused.Status, 1);
    EXPECT_THAT(refused.Err, HasSubstr(refusal));
  }
  const auto retried = RunOnRecord({"outbox", "retry", "5", "--endpoint", "mes"});
  ASSERT_EQ(retried.Status, 0) << retried.Err;
  EXPECT_THAT(retried.Out, HasSubstr("\n5    west     mes       pending  1         -     "));
  EXPECT_THAT(retried.Out, EndsWith("  400 unknown serial\n"));
  EXPECT_THAT(RunOnRecord({"audit"}).Out, HasSubstr("  quendrix-record  1    "));
  EXPECT_THAT(RunOnRecord({"audit"}).Out,
              HasSubstr("  report_retry  -         -         mes    failed  pending  job 5\n"));
  std::vector<PendingReport> pending;
  ASSERT_TRUE(Took(Open("west")->ListPendingReports("mes", 10), pending));
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].Delivery.Job, 5);
}

// A backup from an older program is brought up to date as a station would, keeping what
// it issued; a record that held nothing (the package's empty file) keeps no copy of it.
TEST_F(RecordTool, RestoreBringsAnOlderBackupUpToDate) {
  TempDir backups;
  const std::string older = backups.File("older.db");
  std::filesystem::copy_file(Path(), older);
  // Version 2: the issued values came with step 3, the audit trail, the jobs' operators, the labels and
  // the reports after.
  RawDatabase(older).Exec(
      "DROP TABLE issued; DROP TABLE audit; DROP TABLE audit_heads; ALTER TABLE jobs DROP COLUMN operator; "
      "DROP TABLE labels; DROP TABLE reports; PRAGMA user_version = 2");
  TempDir station;
  station.Write("production.db", "");

  const auto run = Run({"--db", station.File("production.db"), "restore", older});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, station.File("production.db") + ": restored from " + older + ", 3 jobs; it held nothing before\n");
  EXPECT_EQ(RawDatabase(station.File("production.db")).Int("PRAGMA user_version"), sqliteschema::LatestVersion());
  EXPECT_THAT(Run({"--db", station.File("production.db"), "find", "SN,0001"}).Out,
              StartsWith("SN,0001 is issued as sn by job 1"));
  EXPECT_EQ(FileNames(station.Path()), (std::set<std::string>{"production.db"}));
}

// --- The tool on a shared record on a server ---------------------------------------------

// A line's record on a throwaway server (one per suite, a fresh database per test): station
// "east" wrote a job whose Wi-Fi MAC 001122330005 is issued.
class RecordToolOnServer : public RecordTool {
 protected:
  static void SetUpTestSuite() { cluster_ = std::make_unique<CPostgresCluster>(); }
  static void TearDownTestSuite() { cluster_.reset(); }

  void SetUp() override {
    ASSERT_EQ(cluster_->Error(), "");
    database = "tool_" + std::to_string(++databases_);
    ASSERT_TRUE(cluster_->CreateDatabase(database)) << cluster_->Error();
    uri = cluster_->Uri(database);
    auto opened = OpenProductionRecord(uri, "east");
    ASSERT_TRUE(opened.Record) << opened.Error;
    east = std::move(opened.Record);
    RunWriteJob(*east, Values("E1", "00:11:22:33:00:05"), JobResult::Pass);
  }

  ToolRun RunOnServer(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--db", uri});
    return Run(args);
  }
  // East writes `count` devices from the pool, the last `failed` of them failing.
  void UsePool(ItemId item, int count, int failed) {
    for (int i = 0; i < count; ++i) {
      std::vector<PoolValue> taken;
      ASSERT_TRUE(Took(east->TakeFromPool({item}), taken));
      RunWriteJob(*east, {{item, taken[0].Value, ItemSource::Auto, ValueNote::None, true}},
                  i >= count - failed ? JobResult::Fail : JobResult::Pass);
    }
  }

  inline static std::unique_ptr<CPostgresCluster> cluster_;
  inline static int databases_ = 0;
  std::string database;
  std::string uri;
  std::unique_ptr<CProductionRecord> east;
};

TEST_F(RecordToolOnServer, PoolSetIsPrintedBackAndPoolShowFollowsTheLinesUse) {
  const auto set = RunOnServer({"pool", "set", "bt_mac", "0A:00:00:00:00:00", "0a-00-00-00-00-3f"});
  ASSERT_EQ(set.Status, 0) << set.Err;
  EXPECT_EQ(set.Out,
            "item    start         end           next          size  taken  given_back  left\n"
            "bt_mac  0A0000000000  0A000000003F  0A0000000000  64    0      0           64\n");
  const auto sn = RunOnServer({"pool", "set", "sn", "QX000100", "QX000109"});
  ASSERT_EQ(sn.Status, 0) << sn.Err;

  UsePool(ItemId::BM, 4, 1);  // the failed job's value is given back, to be taken next
  UsePool(ItemId::DS, 10, 0);
  const auto shown = RunOnServer({"pool", "show"});
  ASSERT_EQ(shown.Status, 0) << shown.Err;
  EXPECT_EQ(shown.Out,
            "item    start         end           next          size  taken  given_back  left\n"
            "sn      QX000100      QX000109      -             10    10     0           0\n"
            "bt_mac  0A0000000000  0A000000003F  0A0000000004  64    4      1           61\n");
  const auto json = RunOnServer({"pool", "show", "--json"});
  ASSERT_EQ(json.Status, 0) << json.Err;
  EXPECT_EQ(json.Out,
            "[\n"
            "  {\"item\":\"sn\",\"start\":\"QX000100\",\"end\":\"QX000109\",\"next\":null,\"size\":10,\"taken\":10,"
            "\"given_back\":0,\"left\":0},\n"
            "  {\"item\":\"bt_mac\",\"start\":\"0A0000000000\",\"end\":\"0A000000003F\",\"next\":\"0A0000000004\","
            "\"size\":64,\"taken\":4,\"given_back\":1,\"left\":61}\n"
            "]\n");
}

// setup takes the station's record over; afterwards the engineer's login sets a range and a
// station's is refused, both reading the record as before. A second run is harmless.
TEST_F(RecordToolOnServer, SetupLetsTheEngineerSetRangesAndAStationNot) {
  for (const char* login : {"tool_station", "tool_engineer"}) ASSERT_TRUE(cluster_->CreateLogin(login));
  for (int run = 0; run < 2; ++run) {
    const auto setup =
        Run({"setup", "--admin", uri, "--station-login", "tool_station", "--engineer-login", "tool_engineer"});
    ASSERT_EQ(setup.Status, 0) << setup.Err;
    EXPECT_EQ(setup.Out, record::ShownLocation(uri) +
                             ": the record belongs to quendrix_owner (no login); stations log in as members of "
                             "quendrix_station, engineers of quendrix_engineer\n"
                             "tool_station is a member of quendrix_station\n"
                             "tool_engineer is a member of quendrix_engineer\n");
  }
  const auto set = [&](const std::string& login) {
    return Run({"--db", cluster_->Uri(database, login), "pool", "set", "sn", "QX000100", "QX000109"});
  };
  EXPECT_EQ(set("tool_engineer").Status, 0) << set("tool_engineer").Err;
  const auto refused = set("tool_station");
  EXPECT_EQ(refused.Status, 1);
  EXPECT_THAT(refused.Err, HasSubstr("permission denied"));
  const auto stats = Run({"--db", cluster_->Uri(database, "tool_station"), "stats"});
  EXPECT_EQ(stats.Status, 0) << stats.Err;
  EXPECT_THAT(stats.Out, HasSubstr("jobs         1 (write 1, read 0, running 0)"));
}

TEST_F(RecordTool, SetupNeedsAServerUriWithoutAPassword) {
  struct Case {
    std::vector<std::string> Args;
    int Status;
    const char* Error;
  };
  const Case cases[] = {
      {{"setup"}, 2, "setup needs --admin URI"},
      {{"setup", "--admin", "postgresql://admin:s3cret@line-server/line3"},
       1,
       "holds a password (postgresql://admin@line-server/line3)"},
      {{"setup", "--admin", "line.db"}, 1, "setup is for a record on a PostgreSQL server"},
      {{"list", "--station-login", "x"}, 2, "--station-login does not go with list"},
      {{"setup", "--admin", "postgresql:///line3", "--json"}, 2, "setup prints no JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Error);
    const auto run = Run(c.Args);
    EXPECT_EQ(run.Status, c.Status);
    EXPECT_THAT(run.Err, HasSubstr(c.Error));
    EXPECT_THAT(run.Err, Not(HasSubstr("s3cret")));
  }
}

// A refused range changes nothing: the pool shows what it showed before.
// On a line server a failed report waits for the engineer's login: a station's is refused.
TEST_F(RecordToolOnServer, OutboxRetryOnALineServerNeedsTheEngineersLogin) {
  for (const char* login : {"tool_station", "tool_engineer"}) ASSERT_TRUE(cluster_->CreateLogin(login));
  const auto setup =
      Run({"setup", "--admin", uri, "--station-login", "tool_station", "--engineer-login", "tool_engineer"});
  ASSERT_EQ(setup.Status, 0) << setup.Err;
  auto opened = OpenProductionRecord(cluster_->Uri(database, "tool_station"), "west");
  ASSERT_TRUE(opened.Record) << opened.Error;
  opened.Record->ReportTo("mes");
  const int64_t job = RunWriteJob(*opened.Record, Values("W1"), JobResult::Pass);
  ASSERT_TRUE(Ok(opened.Record->MarkReport(job, "mes", DeliveryState::Failed, "400", "")));
  const auto retry = [&](const std::string& login) {
    return Run({"--db", cluster_->Uri(database, login), "outbox", "retry", std::to_string(job)});
  };
  const auto refused = retry("tool_station");
  EXPECT_EQ(refused.Status, 1);
  EXPECT_THAT(refused.Err, HasSubstr("only an engineer sends it again"));
  const auto retried = retry("tool_engineer");
  ASSERT_EQ(retried.Status, 0) << retried.Err;
  EXPECT_THAT(retried.Out, HasSubstr("  west     mes       pending  1  "));
}

TEST_F(RecordToolOnServer, PoolSetRefusesARangeTheRecordRefusesWithItsMessage) {
  ASSERT_EQ(RunOnServer({"pool", "set", "wifi_mac", "001122330010", "00112233004F"}).Status, 0);
  const std::string before = RunOnServer({"pool", "show"}).Out;
  struct Case {
    std::vector<std::string> Range;
    const char* Error;
  };
  const Case cases[] = {
      {{"00:11:22:33:00:00", "00:11:22:33:00:3F"},
       "the wifi_mac range cannot start at 001122330000: its value 001122330005 is already issued or held"},
      {{"0011223300ZZ", "00112233003F"}, "the wifi_mac value \"0011223300ZZ\" is not a MAC address"},
      {{"001122330100", "0011223300FF"}, "the wifi_mac range ends at 0011223300FF, below its start 001122330100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Error);
    const auto run = RunOnServer({"pool", "set", "wifi_mac", c.Range[0], c.Range[1]});
    EXPECT_EQ(run.Status, 1);
    EXPECT_THAT(run.Err, StartsWith("quendrix-record: "));
    EXPECT_THAT(run.Err, HasSubstr(c.Error));
    EXPECT_TRUE(run.Out.empty()) << run.Out;
    EXPECT_EQ(RunOnServer({"pool", "show"}).Out, before);
  }
}

// On a server check finds a value two holding jobs hold (unless written again on purpose)
// and pooled values held by a station that never began a job.
TEST_F(RecordToolOnServer, CheckFindsAValueIssuedTwiceAndWhatAStationWithoutASessionLeft) {
  auto west = OpenProductionRecord(uri, "west");
  ASSERT_TRUE(west.Record) << west.Error;
  std::vector<NewValue> rework = Values("W1", "00:11:22:33:00:05");
  rework[1].Note = ValueNote::Rework;
  RunWriteJob(*west.Record, rework, JobResult::Pass);
  RunWriteJob(*west.Record, Values("W2"), JobResult::Fail);
  auto whole = RunOnServer({"check"});
  EXPECT_EQ(whole.Status, 0) << whole.Err;
  EXPECT_EQ(whole.Out, "ok\n");

  // A second passed job of E1, as an older program could leave one: the database refuses
  // it to any program that keeps the issued values.
  ASSERT_TRUE(cluster_
                  ->Query(database,
                          "WITH j AS (INSERT INTO jobs(station, kind, started, result) VALUES('old', 'write', "
                          "'2024-01-01T00:00:00.000Z', 'pass') RETURNING id) "
                          "INSERT INTO job_values(job, item, value, source, state) SELECT id, 'sn', 'E1', 'auto', "
                          "'written' FROM j")
                  .has_value());
  ASSERT_EQ(RunOnServer({"pool", "set", "sn", "QX000100", "QX000109"}).Status, 0);
  {
    // North takes a value and dies before a job begins with it.
    auto north = OpenProductionRecord(uri, "north");
    ASSERT_TRUE(north.Record) << north.Error;
    std::vector<PoolValue> taken;
    ASSERT_TRUE(Took(north.Record->TakeFromPool({ItemId::DS}), taken));
  }
  const auto damaged = RunOnServer({"check"});
  EXPECT_EQ(damaged.Status, 1) << damaged.Err;
  EXPECT_EQ(damaged.Out, "sn E1 is held by jobs 1, 4\nstation north holds 1 pooled values and has no session\n");
  // A station's opening runs the quick form, which leaves out what stations without a
  // session left: the next recovery takes that up.
  std::vector<std::string> problems;
  ASSERT_TRUE(Took(east->CheckIntegrity(CheckDepth::Quick), problems));
  EXPECT_EQ(problems, (std::vector<std::string>{"sn E1 is held by jobs 1, 4"}));
}

TEST_F(RecordToolOnServer, ListAndStatsReadTheWholeLine) {
  auto west = OpenProductionRecord(uri, "west");
  ASSERT_TRUE(west.Record) << west.Error;
  RunWriteJob(*west.Record, Values("W1"), JobResult::Fail);

  const auto list = RunOnServer({"list"});
  ASSERT_EQ(list.Status, 0) << list.Err;
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = list.Out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(list.Out.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 3u) << list.Out;
  EXPECT_THAT(lines[1], StartsWith("2 "));
  EXPECT_THAT(lines[1], HasSubstr(" west "));
  EXPECT_THAT(lines[1], HasSubstr(" fail "));
  EXPECT_THAT(lines[2], StartsWith("1 "));
  EXPECT_THAT(lines[2], HasSubstr(" east "));
  EXPECT_THAT(lines[2], HasSubstr(" 001122330005 "));
  const auto json = RunOnServer({"list", "--json", "--limit", "1"});
  EXPECT_THAT(json.Out, StartsWith("[\n  {\"job\":2,\"station\":\"west\""));

  const auto stats = RunOnServer({"stats"});
  ASSERT_EQ(stats.Status, 0) << stats.Err;
  EXPECT_THAT(stats.Out, StartsWith("record       " + record::UriWithoutPassword(uri) + " (version "));
  EXPECT_THAT(stats.Out, HasSubstr("jobs         2 (write 2, read 0, running 0)\n"));
  EXPECT_THAT(stats.Out, HasSubstr("write jobs   pass 1, fail 1, aborted 0, interrupted 0\n"));
  EXPECT_THAT(stats.Out, HasSubstr("values       3\n"));
  EXPECT_THAT(stats.Out, HasSubstr("counters     passed 1, failed 1, total 2"));
}

}  // namespace
