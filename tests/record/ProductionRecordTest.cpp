#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "record/ProductionRecord.h"
#include "record/RawDatabase.h"
#include "record/RecordTestSupport.h"
#include "record/SqliteSchema.h"
#include "support/IndexDamage.h"
#include "support/RecordResults.h"

namespace {

using namespace record;
using ::testing::HasSubstr;

class ProductionRecord : public ::testing::Test, public RecordFile {
 protected:
  std::optional<IssuedHolder> Issued(CProductionRecord& record, ItemId item, const std::string& value) {
    std::optional<IssuedHolder> holder;
    EXPECT_TRUE(Took(record.FindIssued(item, value), holder));
    return holder;
  }
  Counters StationCounters(CProductionRecord& record, CounterScope scope = CounterScope::Station) {
    Counters counters;
    EXPECT_TRUE(Took(record.ReadCounters(scope), counters));
    return counters;
  }
  JobRow Job(CProductionRecord& record, int64_t id) {
    std::vector<JobRow> rows;
    JobQuery query;
    query.After = id + 1;
    query.Limit = 1;
    EXPECT_TRUE(Took(record.ListJobs(query), rows));
    EXPECT_TRUE(!rows.empty() && rows[0].Id == id) << "no job " << id;
    return rows.empty() ? JobRow{} : rows[0];
  }
};

void ExpectCounters(const Counters& counters, int64_t passed, int64_t failed, int64_t total) {
  EXPECT_EQ(counters.Passed, passed);
  EXPECT_EQ(counters.Failed, failed);
  EXPECT_EQ(counters.Total, total);
}

// --- Opening -----------------------------------------------------------------------------

TEST_F(ProductionRecord, ANewFileIsCreatedInWalModeAtTheLatestVersion) {
  auto record = Open();
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->Writable());
  RawDatabase raw(Path());
  EXPECT_EQ(raw.Text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.Int("PRAGMA user_version"), sqliteschema::LatestVersion());
  EXPECT_EQ(raw.Int("PRAGMA application_id"), 0x514E4452);
}

TEST_F(ProductionRecord, OpeningRefusesWhatItCannotUseAndLeavesTheFileAlone) {
  struct Case {
    const char* Name;
    std::function<std::string(const RecordFile&)> Prepare;  // returns the location to open
    OpenMode Mode;
    const char* Error;
  };
  const Case cases[] = {
      {"missing folder", [](const RecordFile& f) { return f.dir.File("gone/production.db"); }, OpenMode::ReadWrite,
       "does not exist"},
      {"a folder", [](const RecordFile& f) { return f.dir.Path(); }, OpenMode::ReadWrite, "is a folder"},
      {"missing file, read-only", [](const RecordFile& f) { return f.Path(); }, OpenMode::ReadOnly,
       "there is no production record"},
      {"text file",
       [](const RecordFile& f) {
         f.dir.Write("production.db", std::string(8192, 'x'));
         return f.Path();
       },
       OpenMode::ReadWrite, "not a production record or is damaged"},
      {"damaged header",
       [](const RecordFile& f) {
         { (void)f.Open(); }
         std::string bytes = f.dir.Read("production.db");
         bytes.replace(0, 16, "garbage garbage!");
         f.dir.Write("production.db", bytes);
         return f.Path();
       },
       OpenMode::ReadWrite, "not a production record or is damaged"},
      {"another program's database",
       [](const RecordFile& f) {
         RawDatabase(f.Path()).Exec("CREATE TABLE parts(x)");
         return f.Path();
       },
       OpenMode::ReadWrite, "is not a production record"},
      {"newer schema",
       [](const RecordFile& f) {
         { (void)f.Open(); }
         RawDatabase(f.Path()).Exec("PRAGMA user_version = 99");
         return f.Path();
       },
       OpenMode::ReadWrite, "written by a newer Quendrix (record version 99, this program knows up to "},
      {"unreachable server", [](const RecordFile&) { return std::string("postgresql://line@server.invalid/record"); },
       OpenMode::ReadWrite, "the production record server postgresql://line@server.invalid/record cannot be reached"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    RecordFile file;
    const std::string location = c.Prepare(file);
    const std::string before = file.dir.Read("production.db");
    const auto opened = OpenProductionRecord(location, "station-1", c.Mode);
    EXPECT_FALSE(opened.Record);
    EXPECT_THAT(opened.Error, HasSubstr(c.Error));
    EXPECT_EQ(file.dir.Read("production.db"), before);
  }
}

TEST_F(ProductionRecord, AnOlderFileIsBroughtUpToDateKeepingItsJobs) {
  // Version 1 as it was released: jobs and values, no counters.
  {
    RawDatabase raw(Path());
    raw.Exec(R"sql(
      PRAGMA journal_mode = WAL;
      CREATE TABLE jobs(id INTEGER PRIMARY KEY, station TEXT NOT NULL,
        kind TEXT NOT NULL CHECK(kind IN ('write', 'read')), started TEXT NOT NULL, finished TEXT,
        result TEXT CHECK(result IN ('pass', 'fail', 'aborted', 'interrupted')), elapsed_ms INTEGER,
        detail TEXT NOT NULL DEFAULT '', recovered INTEGER NOT NULL DEFAULT 0);
      CREATE TABLE job_values(job INTEGER NOT NULL REFERENCES jobs(id),
        item TEXT NOT NULL CHECK(item IN ('sn', 'wifi_mac', 'bt_mac', 'lan_mac', 'imei')), value TEXT NOT NULL,
        source TEXT NOT NULL CHECK(source IN ('input', 'auto', 'file')),
        state TEXT NOT NULL CHECK(state IN ('reserved', 'written')),
        note TEXT NOT NULL DEFAULT '' CHECK(note IN ('', 'rewrite', 'rework')),
        PRIMARY KEY(job, item)) WITHOUT ROWID;
      CREATE INDEX job_values_by_value ON job_values(value, item);
      CREATE INDEX jobs_without_result ON jobs(id) WHERE result IS NULL;
      INSERT INTO jobs VALUES(1, 'station-1', 'write', '2024-01-02T03:04:05.000Z', '2024-01-02T03:04:06.000Z',
        'pass', 1000, '', 0);
      INSERT INTO job_values VALUES(1, 'wifi_mac', '00112233445A', 'auto', 'written', '');
      INSERT INTO jobs(id, station, kind, started) VALUES(2, 'station-1', 'write', '2024-01-02T03:05:00.000Z');
      INSERT INTO job_values VALUES(2, 'sn', 'SN0002', 'auto', 'reserved', '');
      PRAGMA application_id = 1364083794;
      PRAGMA user_version = 1;
    )sql");
  }
  std::vector<JobRow> interrupted;
  auto record = Reopen(&interrupted);
  ASSERT_TRUE(record);
  EXPECT_EQ(RawDatabase(Path()).Int("PRAGMA user_version"), sqliteschema::LatestVersion());
  ASSERT_EQ(interrupted.size(), 1u);
  EXPECT_EQ(interrupted[0].Id, 2);
  EXPECT_TRUE(Issued(*record, ItemId::WM, "00:11:22:33:44:5a"));
  EXPECT_TRUE(Issued(*record, ItemId::DS, "SN0002"));
  EXPECT_EQ(interrupted[0].Operator, "");  // nobody was recorded before operators were
  ExpectCounters(StationCounters(*record), 0, 0, 1);
  RunWriteJob(*record, Values("SN0003"), JobResult::Pass);
  ExpectCounters(StationCounters(*record), 1, 0, 2);
}

// Recovery marks every job of the file without a result interrupted: a second station
// process on the same file, by whatever name, would mark the first one's running job.
TEST_F(ProductionRecord, AFileServesOneStationProcessAtATime) {
  auto record = Open();
  std::filesystem::create_symlink(Path(), dir.File("link.db"));
  for (const std::string& path : {Path(), dir.File("link.db")}) {
    const auto second = OpenProductionRecord(path, "station-2");
    EXPECT_FALSE(second.Record) << path;
    EXPECT_THAT(second.Error, HasSubstr("another Quendrix on this computer uses the production record"));
  }
  EXPECT_TRUE(OpenProductionRecord(Path(), "station-2", OpenMode::ReadOnly).Record);
  record.reset();
  EXPECT_TRUE(Open("station-2"));
}

TEST_F(ProductionRecord, AReadOnlyRecordReadsButRefusesEveryWrite) {
  RunWriteJob(*Open(), Values("SN1"), JobResult::Pass);
  const std::string before = dir.Read("production.db");
  auto opened = OpenProductionRecord(Path(), "station-1", OpenMode::ReadOnly);
  ASSERT_TRUE(opened.Record) << opened.Error;
  auto& record = *opened.Record;
  EXPECT_FALSE(record.Writable());
  EXPECT_TRUE(Issued(record, ItemId::DS, "SN1"));
  int64_t job = 0;
  EXPECT_THAT(FailureOf(record.BeginWriteJob(Values("SN2"))), HasSubstr("reading only"));
  EXPECT_FALSE(Took(record.BeginReadJob(), job));
  EXPECT_FALSE(Ok(record.FinishJob(1, JobResult::Fail, 1, "")));
  EXPECT_FALSE(Ok(record.ResetCounters()));
  std::vector<JobRow> marked;
  EXPECT_FALSE(Took(record.MarkInterruptedJobs(), marked));
  opened.Record.reset();
  EXPECT_EQ(dir.Read("production.db"), before);
}

// --- The file among a station's operators ---------------------------------------------------

// The umask as a station's programs set it, for as long as the object lives.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

 private:
  const mode_t old_;
};

std::filesystem::perms Mode(const std::string& path) { return std::filesystem::status(path).permissions(); }

// Operators take turns at a station: what one made, the next must write.
TEST_F(ProductionRecord, UnderTheStationsUmaskANewRecordAndItsLogAreGroupWritable) {
  using std::filesystem::perms;
  ScopedUmask shared(0002);
  auto record = Open();
  RunWriteJob(*record, Values("SN1"), JobResult::Pass);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    EXPECT_EQ(Mode(Path() + suffix) & (perms::group_write | perms::others_write), perms::group_write) << suffix;
  }
}

// The package may make the record an empty file no operator can delete: a station makes a
// record of it and leaves its owner and mode; a reading tool finds no record in it.
TEST_F(ProductionRecord, AnEmptyFileBecomesARecordKeepingItsModeButIsNoRecordToRead) {
  using std::filesystem::perms;
  dir.Write("production.db", "");
  std::filesystem::permissions(Path(), perms::owner_read | perms::owner_write | perms::group_read | perms::group_write);
  const auto reading = OpenProductionRecord(Path(), "station-1", OpenMode::ReadOnly);
  EXPECT_FALSE(reading.Record);
  EXPECT_THAT(reading.Error, HasSubstr("is empty: no station has written to it yet"));
  EXPECT_EQ(dir.Read("production.db"), "");

  RunWriteJob(*Open(), Values("SN1"), JobResult::Pass);
  EXPECT_EQ(Mode(Path()), perms::owner_read | perms::owner_write | perms::group_read | perms::group_write);
  auto read = OpenProductionRecord(Path(), "station-1", OpenMode::ReadOnly);
  ASSERT_TRUE(read.Record) << read.Error;
  EXPECT_TRUE(Issued(*read.Record, ItemId::DS, "SN1"));
}

// Where the log outlives the station (another operator's, in a sticky folder, cannot be
// deleted; a reading tool open at the close keeps SQLite from emptying it), the .db alone
// must still hold every job once the station closed.
TEST_F(ProductionRecord, AClosedRecordsDbFileAloneHoldsEveryJob) {
  auto record = Open();
  for (const char* sn : {"SN1", "SN2", "SN3"}) RunWriteJob(*record, Values(sn), JobResult::Pass);
  {
    auto reader = OpenProductionRecord(Path(), "tool", OpenMode::ReadOnly);
    ASSERT_TRUE(reader.Record) << reader.Error;
    EXPECT_TRUE(Issued(*reader.Record, ItemId::DS, "SN3"));
    record.reset();
  }
  TempDir elsewhere;
  std::filesystem::copy_file(Path(), elsewhere.File("production.db"));
  auto copy = OpenProductionRecord(elsewhere.File("production.db"), "station-1", OpenMode::ReadOnly);
  ASSERT_TRUE(copy.Record) << copy.Error;
  RecordSummary summary;
  ASSERT_TRUE(Took(copy.Record->ReadSummary(), summary));
  EXPECT_EQ(summary.Jobs, 3);
  EXPECT_TRUE(Issued(*copy.Record, ItemId::DS, "SN3"));
}

// --- Reserve before writing ----------------------------------------------------------------

// A write job's calls in order, stopping at the first the record refuses (as a job does:
// it must not go on), then a restart. A failure planted at each step shows what the record
// holds afterwards: nothing half-stored, and whatever may be on a device stays issued.
TEST_F(ProductionRecord, AFailureAtEachStepLeavesNothingHalfStoredAndNothingReissued) {
  struct Case {
    const char* Step;
    const char* Trigger;
    int FailingCall;  // 0 BeginWriteJob, 1 MarkWritten, 2 FinishJob
    int64_t JobsAfter;
    bool IssuedAfter;        // the Wi-Fi MAC, after the restart
    const char* StateAfter;  // of the Wi-Fi MAC
  };
  const Case cases[] = {
      {"job row", "BEFORE INSERT ON jobs", 0, 0, false, ""},
      {"a value row", "BEFORE INSERT ON job_values WHEN NEW.item = 'bt_mac'", 0, 0, false, ""},
      {"written mark", "BEFORE UPDATE OF state ON job_values WHEN NEW.item = 'bt_mac'", 1, 1, true, "written"},
      {"result", "BEFORE UPDATE OF result ON jobs", 2, 1, true, "written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Step);
    RecordFile file;
    {
      auto record = file.Open();
      RawDatabase(file.Path())
          .Exec(std::string("CREATE TRIGGER planted ") + c.Trigger + " BEGIN SELECT RAISE(ABORT, 'disk gone'); END");
      const auto values = Values("SN0001", "00112233445A", "0A0000000001");
      int64_t job = 0;
      const testing::AssertionResult begun = Took(record->BeginWriteJob(values), job);
      testing::AssertionResult written = begun;
      for (ItemId item : {ItemId::DS, ItemId::WM, ItemId::BM}) {
        if (written) written = Ok(record->MarkWritten(job, item));
      }
      const testing::AssertionResult finished =
          written ? Ok(record->FinishJob(job, JobResult::Pass, 10, "")) : testing::AssertionFailure();
      const int failingCall = !begun ? 0 : !written ? 1 : !finished ? 2 : 3;
      EXPECT_EQ(failingCall, c.FailingCall);
      const std::string failure = !begun ? begun.message() : !written ? written.message() : finished.message();
      EXPECT_THAT(failure, HasSubstr("disk gone"));
      EXPECT_THAT(failure, HasSubstr(file.Path()));
      if (!begun) {
        EXPECT_EQ(job, 0);
      }
    }
    RawDatabase(file.Path()).Exec("DROP TRIGGER planted");
    auto record = file.Reopen();
    RawDatabase raw(file.Path());
    EXPECT_EQ(raw.Int("SELECT count(*) FROM jobs"), c.JobsAfter);
    EXPECT_EQ(raw.Int("SELECT count(*) FROM job_values"), c.JobsAfter * 3);
    EXPECT_EQ(raw.Text("SELECT state FROM job_values WHERE item = 'wifi_mac'"), c.StateAfter);
    const auto holder = Issued(*record, ItemId::WM, "00112233445A");
    EXPECT_EQ(holder.has_value(), c.IssuedAfter);
    if (holder) {
      EXPECT_FALSE(holder->Passed());
    }
  }
}

TEST_F(ProductionRecord, AWriteJobsValuesMustBeStorableOrNothingIsStored) {
  auto record = Open();
  const std::vector<std::vector<NewValue>> refused = {
      Values("SN1", "not a mac"),
      {{ItemId::DS, "SN1", ItemSource::Auto}, {ItemId::DS, "SN2", ItemSource::Auto}},
      Values("", "", "0A00000000"),
      {{ItemId::IM, "", ItemSource::Input}},
  };
  for (const auto& values : refused) {
    EXPECT_FALSE(FailureOf(record->BeginWriteJob(values)).empty());
  }
  EXPECT_EQ(RawDatabase(Path()).Int("SELECT count(*) FROM jobs"), 0);
}

TEST_F(ProductionRecord, JobsWithoutAResultAreMarkedInterruptedOnceAtTheNextStart) {
  int64_t writeJob = 0, readJob = 0, passed = 0;
  {
    auto record = Open();
    passed = RunWriteJob(*record, Values("SN1"), JobResult::Pass);
    writeJob = StartWriteJob(*record, Values("SN2", "00-11-22-33-44-5b"));
    EXPECT_TRUE(Took(record->BeginReadJob(), readJob));
  }
  std::vector<JobRow> interrupted;
  auto record = Reopen(&interrupted);
  ASSERT_EQ(interrupted.size(), 2u);
  EXPECT_EQ(interrupted[0].Id, writeJob);
  EXPECT_EQ(interrupted[0].Result, JobResult::Interrupted);
  ASSERT_TRUE(interrupted[0].Values[ItemIndex(ItemId::WM)]);
  EXPECT_EQ(interrupted[0].Values[ItemIndex(ItemId::WM)]->Value, "00112233445B");
  EXPECT_EQ(interrupted[1].Id, readJob);
  EXPECT_EQ(interrupted[1].Kind, JobKind::Read);
  EXPECT_EQ(Job(*record, passed).Result, JobResult::Pass);
  // Read jobs are not counted.
  ExpectCounters(StationCounters(*record), 1, 0, 2);

  record.reset();
  Reopen(&interrupted);
  EXPECT_TRUE(interrupted.empty());
}

// --- The guarantee ---------------------------------------------------------------------

TEST_F(ProductionRecord, AValueIsIssuedWhileAPassedInterruptedOrRunningJobHoldsIt) {
  {
    auto record = Open();
    StartWriteJob(*record, Values("SN-interrupted", "000000000001"));
  }
  auto record = Reopen();
  RunWriteJob(*record, Values("SN-pass", "000000000002"), JobResult::Pass);
  RunWriteJob(*record, Values("SN-fail", "000000000003"), JobResult::Fail);
  RunWriteJob(*record, Values("SN-aborted", "000000000004"), JobResult::Aborted);
  StartWriteJob(*record, Values("SN-running", "000000000005"));

  struct Case {
    const char* Sn;
    const char* Mac;
    bool Issued;
    bool Passed;
  };
  const Case cases[] = {
      {"SN-interrupted", "00:00:00:00:00:01", true, false},
      {"SN-pass", "00-00-00-00-00-02", true, true},
      {"SN-fail", "000000000003", false, false},
      {"SN-aborted", "000000000004", false, false},
      {"SN-running", "000000000005", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sn);
    const auto bySn = Issued(*record, ItemId::DS, c.Sn);
    const auto byMac = Issued(*record, ItemId::WM, c.Mac);
    EXPECT_EQ(bySn.has_value(), c.Issued);
    EXPECT_EQ(byMac.has_value(), c.Issued);
    if (bySn) {
      EXPECT_EQ(bySn->Passed(), c.Passed);
      EXPECT_EQ(bySn->Station, "station-1");
      EXPECT_EQ(bySn->Started.size(), 24u);
    }
  }
  // Items are separate: a serial number that equals a MAC's text is not that MAC.
  EXPECT_FALSE(Issued(*record, ItemId::DS, "000000000002"));
  // Case matters for serial numbers.
  EXPECT_FALSE(Issued(*record, ItemId::DS, "sn-pass"));
}

// --- A device left attached across a crash -------------------------------------------------

class Recovery : public ProductionRecord {
 protected:
  void SetUp() override {
    {
      auto record = Open();
      job = StartWriteJob(*record, Values("SN0042", "00112233445A", "0A0000000001"));
    }
    record = Reopen();
  }

  std::optional<RecoveryMatch> Match(const DeviceValues& device) {
    std::optional<RecoveryMatch> match;
    EXPECT_TRUE(Took(record->FindInterruptedMatch(device), match));
    return match;
  }

  int64_t job = 0;
  std::unique_ptr<CProductionRecord> record;
};

TEST_F(Recovery, TheDevicesValuesAreComparedInTheirNormalForm) {
  struct Case {
    const char* Name;
    DeviceValues Device;
    bool Found;
    bool Complete;
    size_t Held;
  };
  // clang-format off
  const Case cases[] = {
      {"all three", {"SN0042", "00:11:22:33:44:5a", "0a0000000001", std::nullopt, std::nullopt}, true, true, 3},
      {"all three and an IMEI the job did not write",
       {"SN0042", "00112233445A", "0A0000000001", std::nullopt, "490154203237518"}, true, true, 3},
      {"serial number only", {"SN0042", std::nullopt, std::nullopt, std::nullopt, std::nullopt}, true, false, 1},
      {"serial number and another Wi-Fi MAC", {"SN0042", "00112233445B", std::nullopt, std::nullopt, std::nullopt},
       true, false, 1},
      {"the values under other items", {"00112233445A", "0A0000000001", std::nullopt, std::nullopt, std::nullopt},
       false, false, 0},
      {"nothing read", {}, false, false, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto match = Match(c.Device);
    ASSERT_EQ(match.has_value(), c.Found);
    if (!match) continue;
    EXPECT_EQ(match->Job, job);
    EXPECT_EQ(match->Complete, c.Complete);
    EXPECT_EQ(match->Held.size(), c.Held);
    EXPECT_EQ(match->Values.size(), 3u);
  }
}

TEST_F(Recovery, ACompleteMatchWinsOverAPartialOne) {
  // Two more interrupted jobs: one of three values, one of a LAN MAC alone. The device holds
  // two of the first's, one of the fixture job's and the whole of the second.
  const int64_t partial = StartWriteJob(*record, Values("SN0099", "00112233445C", "0A0000000009"));
  const int64_t whole = StartWriteJob(*record, {{ItemId::LM, "0C0000000001", ItemSource::Auto, ValueNote::None}});
  record.reset();
  record = Reopen();
  const auto match = Match({"SN0099", "00112233445C", "0A0000000001", "0C0000000001", std::nullopt});
  ASSERT_TRUE(match);
  EXPECT_EQ(match->Job, whole);
  EXPECT_TRUE(match->Complete);
  const auto best = Match({"SN0099", "00112233445C", "0A0000000001", std::nullopt, std::nullopt});
  ASSERT_TRUE(best);
  EXPECT_EQ(best->Job, partial);  // two held beat one
  EXPECT_FALSE(best->Complete);
}

TEST_F(Recovery, ACompletedJobPassesAsRecoveredAndIsCountedOnce) {
  ExpectCounters(StationCounters(*record), 0, 0, 1);
  ASSERT_TRUE(Ok(record->CompleteRecovered(job)));
  const JobRow row = Job(*record, job);
  EXPECT_EQ(row.Result, JobResult::Pass);
  EXPECT_TRUE(row.Recovered);
  EXPECT_EQ(row.Values[ItemIndex(ItemId::BM)]->State, ValueState::Written);
  const auto holder = Issued(*record, ItemId::DS, "SN0042");
  ASSERT_TRUE(holder);
  EXPECT_TRUE(holder->Passed());
  ExpectCounters(StationCounters(*record), 1, 0, 1);
  EXPECT_FALSE(Match({"SN0042", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  // Only an interrupted write job can be completed.
  EXPECT_THAT(FailureOf(record->CompleteRecovered(job)), HasSubstr("not an interrupted write job"));
}

TEST_F(Recovery, AResumedJobKeepsItsValuesReservedThroughAnotherCrash) {
  ASSERT_TRUE(Ok(record->ResumeInterrupted(job)));
  EXPECT_FALSE(Job(*record, job).Result);
  EXPECT_TRUE(Ok(record->MarkWritten(job, ItemId::WM)));
  record.reset();

  std::vector<JobRow> interrupted;
  record = Reopen(&interrupted);
  ASSERT_EQ(interrupted.size(), 1u);
  EXPECT_EQ(interrupted[0].Id, job);
  EXPECT_TRUE(Issued(*record, ItemId::BM, "0A0000000001"));
  ExpectCounters(StationCounters(*record), 0, 0, 1);

  ASSERT_TRUE(Ok(record->ResumeInterrupted(job)));
  ASSERT_TRUE(Ok(record->FinishJob(job, JobResult::Pass, 900, "")));
  EXPECT_TRUE(Job(*record, job).Recovered);
  ExpectCounters(StationCounters(*record), 1, 0, 1);
}

// --- Counters --------------------------------------------------------------------------

TEST_F(ProductionRecord, CountersSurviveARestartAndCountFromTheLastReset) {
  int64_t runningAtReset = 0;
  {
    auto record = Open();
    RunWriteJob(*record, Values("SN1"), JobResult::Pass);
    RunWriteJob(*record, Values("SN2"), JobResult::Fail);
    RunWriteJob(*record, Values("SN3"), JobResult::Aborted);
    int64_t read = 0;
    ASSERT_TRUE(Took(record->BeginReadJob(), read));
    ASSERT_TRUE(Ok(record->FinishJob(read, JobResult::Pass, 5, "")));
    runningAtReset = StartWriteJob(*record, Values("SN4"));
  }
  {
    auto record = Open();  // no MarkInterruptedJobs: the job above is still running
    ExpectCounters(StationCounters(*record), 1, 1, 3);
    ASSERT_TRUE(Ok(record->ResetCounters()));
    ExpectCounters(StationCounters(*record), 0, 0, 0);
    // A job that ends after the reset counts in the new period.
    ASSERT_TRUE(Ok(record->FinishJob(runningAtReset, JobResult::Pass, 5, "")));
  }
  auto record = Open();
  ExpectCounters(StationCounters(*record), 1, 0, 1);
  RunWriteJob(*record, Values("SN5"), JobResult::Fail);
  ExpectCounters(StationCounters(*record), 1, 1, 2);
}

TEST_F(ProductionRecord, AJobInterruptedBeforeAResetCountsAgainWhenCompletedAfterIt) {
  int64_t job = 0;
  {
    auto record = Open();
    job = StartWriteJob(*record, Values("SN1"));
  }
  auto record = Reopen();
  ASSERT_TRUE(Ok(record->ResetCounters()));
  ASSERT_TRUE(Ok(record->CompleteRecovered(job)));
  ExpectCounters(StationCounters(*record), 1, 0, 1);
}

TEST_F(ProductionRecord, CountersAreKeptPerStationAndSummedForAll) {
  RunWriteJob(*Open("station-1"), Values("SN1"), JobResult::Pass);
  auto second = Open("station-2");
  RunWriteJob(*second, Values("SN2"), JobResult::Fail);
  RunWriteJob(*second, Values("SN3"), JobResult::Pass);
  ExpectCounters(StationCounters(*second), 1, 1, 2);
  ExpectCounters(StationCounters(*second, CounterScope::AllStations), 2, 1, 3);
  ASSERT_TRUE(Ok(second->ResetCounters()));
  ExpectCounters(StationCounters(*second, CounterScope::AllStations), 1, 0, 1);
}

// --- Value notes, browsing ------------------------------------------------------------------

TEST_F(ProductionRecord, NotesAndWrittenMarksApplyToTheJobsOwnValuesOnly) {
  auto record = Open();
  const int64_t job = StartWriteJob(*record, Values("SN1", "00112233445A"));
  EXPECT_TRUE(Ok(record->SetValueNote(job, ItemId::WM, ValueNote::Rework)));
  EXPECT_TRUE(Ok(record->SetValueNote(job, ItemId::DS, ValueNote::Rewrite)));
  EXPECT_THAT(FailureOf(record->MarkWritten(job, ItemId::IM)),
              HasSubstr("no job " + std::to_string(job) + "'s imei value"));
  EXPECT_FALSE(Ok(record->SetValueNote(job + 1, ItemId::DS, ValueNote::Rework)));
  ASSERT_TRUE(Ok(record->FinishJob(job, JobResult::Pass, 1, "")));
  EXPECT_THAT(FailureOf(record->FinishJob(job, JobResult::Fail, 1, "")), HasSubstr("already has a result"));

  const JobRow row = Job(*record, job);
  EXPECT_EQ(row.Values[ItemIndex(ItemId::WM)]->Note, ValueNote::Rework);
  EXPECT_EQ(row.Values[ItemIndex(ItemId::DS)]->Note, ValueNote::Rewrite);
  EXPECT_EQ(row.Values[ItemIndex(ItemId::DS)]->Source, ItemSource::Auto);
  EXPECT_EQ(row.Values[ItemIndex(ItemId::DS)]->State, ValueState::Reserved);
  EXPECT_FALSE(row.Values[ItemIndex(ItemId::IM)]);
}

TEST_F(ProductionRecord, JobsArePagedByKeyInEitherOrderAndFilteredByTime) {
  auto record = Open();
  for (int i = 1; i <= 30; ++i) RunWriteJob(*record, Values("SN" + std::to_string(i)), JobResult::Pass);
  RawDatabase(Path()).Exec("UPDATE jobs SET started = printf('2024-05-%02dT08:00:00.000Z', id) WHERE id <= 30");

  const auto ids = [&](const JobQuery& query) {
    std::vector<JobRow> rows;
    EXPECT_TRUE(Took(record->ListJobs(query), rows));
    std::vector<int64_t> ids;
    for (const auto& row : rows) ids.push_back(row.Id);
    return ids;
  };
  JobQuery query;
  query.Limit = 3;
  EXPECT_EQ(ids(query), (std::vector<int64_t>{30, 29, 28}));
  query.After = 28;
  EXPECT_EQ(ids(query), (std::vector<int64_t>{27, 26, 25}));
  query.OldestFirst = true;
  EXPECT_EQ(ids(query), (std::vector<int64_t>{29, 30}));
  query.After = 0;
  query.From = "2024-05-10";
  query.Before = "2024-05-12";
  query.Limit = 10;
  EXPECT_EQ(ids(query), (std::vector<int64_t>{10, 11}));

  JobQuery all;
  all.Limit = 7;
  std::vector<int64_t> visited;
  EXPECT_TRUE(Ok(record->ForEachJob(all, [&](const JobRow& row) {
    visited.push_back(row.Id);
    EXPECT_EQ(row.Values[ItemIndex(ItemId::DS)]->Value, "SN" + std::to_string(row.Id));
    return true;
  })));
  EXPECT_EQ(visited.size(), 30u);
  EXPECT_TRUE(std::is_sorted(visited.rbegin(), visited.rend()));
}

TEST_F(ProductionRecord, SearchFindsAValueInAnyItemInAnyFormNewestFirst) {
  auto record = Open();
  const int64_t first = RunWriteJob(*record, Values("SN1", "00112233445A"), JobResult::Fail);
  const int64_t second = RunWriteJob(*record, Values("SN2", "00112233445A"), JobResult::Pass);
  const int64_t third = RunWriteJob(*record, Values("SN3", "", "00112233445A"), JobResult::Pass);
  const int64_t fourth = RunWriteJob(*record, Values("00112233445a"), JobResult::Pass);

  const auto found = [&](const std::string& text, int limit = 50) {
    std::vector<JobRow> rows;
    EXPECT_TRUE(Took(record->SearchJobs(text, limit), rows));
    std::vector<int64_t> ids;
    for (const auto& row : rows) ids.push_back(row.Id);
    return ids;
  };
  EXPECT_EQ(found("00:11:22:33:44:5a"), (std::vector<int64_t>{third, second, first}));
  EXPECT_EQ(found(" 00112233445a\n"), (std::vector<int64_t>{fourth, third, second, first}));
  EXPECT_EQ(found("SN2"), (std::vector<int64_t>{second}));
  EXPECT_EQ(found("00112233445A", 2), (std::vector<int64_t>{third, second}));
  EXPECT_TRUE(found("SN").empty());
  EXPECT_TRUE(found("   ").empty());
}

TEST_F(ProductionRecord, JobsFromTwoThreadsAtOnceAreAllRecordedAndCounted) {
  auto record = Open();
  constexpr int kThreads = 4, kJobs = 20;
  std::vector<std::thread> threads;
  std::vector<std::vector<int64_t>> ids(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kJobs; ++i) {
        ids[t].push_back(RunWriteJob(*record, Values("SN" + std::to_string(t) + "-" + std::to_string(i)),
                                     i % 2 ? JobResult::Pass : JobResult::Fail));
        EXPECT_TRUE(Ok(record->ReadCounters(CounterScope::Station)));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<int64_t> distinct;
  for (const auto& list : ids) distinct.insert(list.begin(), list.end());
  EXPECT_EQ(distinct.size(), size_t{kThreads * kJobs});
  EXPECT_FALSE(distinct.count(0));
  ExpectCounters(StationCounters(*record), kThreads * kJobs / 2, kThreads * kJobs / 2, kThreads * kJobs);
}

// --- Integrity ---------------------------------------------------------------------------

// One altered byte in the value index hides an issued value from the lookup that guards it.
// Both checks compare the index with its table and find it, on a record opened either way.
// One altered byte in a b-tree that answers "who holds this value" makes an issued value
// look free; the check that a station runs at its start finds it, and so does the full one.
TEST_F(ProductionRecord, TheIntegrityCheckFindsAnAlteredEntryOfTheValuesOrTheIssuedValues) {
  struct Case {
    const char* Tree;
    std::function<bool(CProductionRecord&)> StillFound;  // what the damage does
    const char* Says;
  };
  const Case cases[] = {
      {"job_values_by_value",
       [](CProductionRecord& record) {
         const auto rows = record.SearchJobs("SN0002", 10);
         return rows && !rows->empty();
       },
       "the index job_values_by_value does not match the job_values table (3 entries for 3 rows, with other values)"},
      {"issued",
       [](CProductionRecord& record) {
         const auto holder = record.FindIssued(ItemId::DS, "SN0002");
         return holder && *holder;
       },
       "sn SN0002 of job 2 is missing from the issued values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Tree);
    const std::string path = dir.File(std::string(c.Tree) + ".db");
    {
      auto opened = OpenProductionRecord(path, "station-1");
      ASSERT_TRUE(opened.Record) << opened.Error;
      RunWriteJob(*opened.Record, Values("SN0001", "001122334455"), JobResult::Pass);
      RunWriteJob(*opened.Record, Values("SN0002"), JobResult::Pass);
      for (const auto depth : {CheckDepth::Quick, CheckDepth::Full}) {
        std::vector<std::string> problems = {"left from before"};
        ASSERT_TRUE(Took(opened.Record->CheckIntegrity(depth), problems));
        EXPECT_TRUE(problems.empty()) << problems.front();
      }
    }
    DamageIndexEntry(path, c.Tree, "SN0002");
    for (const auto mode : {OpenMode::ReadWrite, OpenMode::ReadOnly}) {
      auto opened = OpenProductionRecord(path, "station-1", mode);
      ASSERT_TRUE(opened.Record) << opened.Error;
      EXPECT_FALSE(c.StillFound(*opened.Record));
      for (const auto depth : {CheckDepth::Quick, CheckDepth::Full}) {
        std::vector<std::string> problems;
        ASSERT_TRUE(Took(opened.Record->CheckIntegrity(depth), problems));
        EXPECT_THAT(problems, ::testing::Contains(HasSubstr(c.Says)));
      }
    }
  }
}

}  // namespace
