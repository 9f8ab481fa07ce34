#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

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
  // A failed FindIssued fails the test through the EXPECT inside; the optional comes back empty
  // when Took took nothing.
  std::optional<IssuedHolder> Issued(CProductionRecord& record, ItemId item, const std::string& value) {
    std::optional<IssuedHolder> holder;
    EXPECT_TRUE(Took(record.FindIssued(item, value), holder));
    return holder;
  }
  // A failed read fails the test and returns default-constructed counters, so later comparisons
  // fail as well.
  Counters StationCounters(CProductionRecord& record, CounterScope scope = CounterScope::Station) {
    Counters counters;
    EXPECT_TRUE(Took(record.ReadCounters(scope), counters));
    return counters;
  }
};

// Checks all three fields separately, so a mismatch reports each field that differs.
void ExpectCounters(const Counters& counters, int64_t passed, int64_t failed, int64_t total) {
  EXPECT_EQ(counters.Passed, passed);
  EXPECT_EQ(counters.Failed, failed);
  EXPECT_EQ(counters.Total, total);
}

// --- Opening -----------------------------------------------------------------------------

TEST_F(ProductionRecord, ANewFileIsCreatedInWalModeAtTheLatestVersion) {
  // Opening a path where no file exists creates the record there.
  auto record = Open();
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->Writable());
  RawDatabase raw(Path());
  // SQLite reports the journal mode in lowercase, so "wal" is the expected text.
  EXPECT_EQ(raw.Text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.Int("PRAGMA user_version"), sqliteschema::LatestVersion());
  // The record stamps this id into every file it creates, and the id must match exactly.
  EXPECT_EQ(raw.Int("PRAGMA application_id"), 0x514E4452);
}

// In each case, opening must fail with its own message and leave the file's bytes as they were.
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
         // The file is not empty, so it is not the empty file that a station turns into a record,
         // but its first bytes are not a SQLite header.
         f.dir.Write("production.db", std::string(8192, 'x'));
         return f.Path();
       },
       OpenMode::ReadWrite, "not a production record or is damaged"},
      {"damaged header",
       [](const RecordFile& f) {
         { (void)f.Open(); }
         std::string bytes = f.dir.Read("production.db");
         // The first 16 bytes are the SQLite header string; 16 other characters make the file
         // unreadable as a database.
         bytes.replace(0, 16, "garbage garbage!");
         f.dir.Write("production.db", bytes);
         return f.Path();
       },
       OpenMode::ReadWrite, "not a production record or is damaged"},
      {"another program's database",
       [](const RecordFile& f) {
         // This is a valid SQLite file, but it lacks the record's tables and id.
         RawDatabase(f.Path()).Exec("CREATE TABLE parts(x)");
         return f.Path();
       },
       OpenMode::ReadWrite, "is not a production record"},
      {"newer schema",
       [](const RecordFile& f) {
         { (void)f.Open(); }
         // The version is above LatestVersion(), so opening must refuse rather than work on a
         // schema it does not know.
         RawDatabase(f.Path()).Exec("PRAGMA user_version = 99");
         return f.Path();
       },
       OpenMode::ReadWrite, "written by a newer Quendrix (record version 99, this program knows up to "},
      {"unreachable server", [](const RecordFile&) { return std::string("postgresql://line@server.invalid/record"); },
       OpenMode::ReadWrite, "the production record server postgresql://line@server.invalid/record cannot be reached"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets a fresh RecordFile, so no case sees another case's file.
    RecordFile file;
    const std::string location = c.Prepare(file);
    // The snapshot is taken after Prepare, so the comparison covers only what the failed open did.
    const std::string before = file.dir.Read("production.db");
    const auto opened = OpenProductionRecord(location, "station-1", c.Mode);
    EXPECT_FALSE(opened.Record);
    EXPECT_THAT(opened.Error, HasSubstr(c.Error));
    // A refused open must not create, migrate or rewrite the file.
    EXPECT_EQ(file.dir.Read("production.db"), before);
  }
}

TEST_F(ProductionRecord, AnOlderFileIsBroughtUpToDateKeepingItsJobs) {
  // Version 1 as it was released: jobs and values, no counters.
  {
    RawDatabase raw(Path());
    // In this version 1 file, job 1 has a pass result and job 2 has none, so the upgrade's
    // recovery must report job 2 alone as interrupted.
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
  // Reopen fills the vector with the jobs it marked interrupted while opening.
  auto record = Reopen(&interrupted);
  ASSERT_TRUE(record);
  EXPECT_EQ(RawDatabase(Path()).Int("PRAGMA user_version"), sqliteschema::LatestVersion());
  ASSERT_EQ(interrupted.size(), 1u);
  EXPECT_EQ(interrupted[0].Id, 2);
  // The value stored in version 1 as 00112233445A must be found under 00:11:22:33:44:5a.
  EXPECT_TRUE(Issued(*record, ItemId::WM, "00:11:22:33:44:5a"));
  // The reserved value of the unfinished job 2 must still count as issued after the upgrade.
  EXPECT_TRUE(Issued(*record, ItemId::DS, "SN0002"));
  EXPECT_EQ(interrupted[0].Operator, "");  // nobody was recorded before operators were
  // Right after the upgrade, the test expects passed and failed at 0 and total at 1.
  ExpectCounters(StationCounters(*record), 0, 0, 1);
  RunWriteJob(*record, Values("SN0003"), JobResult::Pass);
  // One passing job adds one to passed and to total: 0,0,1 becomes 1,0,2.
  ExpectCounters(StationCounters(*record), 1, 0, 2);
}

// Recovery marks every job of the file without a result interrupted: a second station
// process on the same file, by whatever name, would mark the first one's running job.
TEST_F(ProductionRecord, AFileServesOneStationProcessAtATime) {
  auto record = Open();
  // A symlink gives the same file a second name, and the lock must refuse that name too.
  std::filesystem::create_symlink(Path(), dir.File("link.db"));
  for (const std::string& path : {Path(), dir.File("link.db")}) {
    const auto second = OpenProductionRecord(path, "station-2");
    EXPECT_FALSE(second.Record) << path;
    // The same refusal applies whatever station name the second process gives.
    EXPECT_THAT(second.Error, HasSubstr("another Quendrix on this computer uses the production record"));
  }
  // A read-only open does not compete for the file, so it succeeds while the writer holds it.
  EXPECT_TRUE(OpenProductionRecord(Path(), "station-2", OpenMode::ReadOnly).Record);
  // Releasing the first record frees the file for a station of another name.
  record.reset();
  EXPECT_TRUE(Open("station-2"));
}

TEST_F(ProductionRecord, AReadOnlyRecordReadsButRefusesEveryWrite) {
  // The record from Open() is a temporary, so it closes at the end of this statement, before the
  // snapshot below.
  RunWriteJob(*Open(), Values("SN1"), JobResult::Pass);
  const std::string before = dir.Read("production.db");
  auto opened = OpenProductionRecord(Path(), "station-1", OpenMode::ReadOnly);
  ASSERT_TRUE(opened.Record) << opened.Error;
  auto& record = *opened.Record;
  EXPECT_FALSE(record.Writable());
  EXPECT_TRUE(Issued(record, ItemId::DS, "SN1"));
  int64_t job = 0;
  // A write job is refused with a message that names the read-only mode.
  EXPECT_THAT(FailureOf(record.BeginWriteJob(Values("SN2"))), HasSubstr("reading only"));
  EXPECT_FALSE(Took(record.BeginReadJob(), job));
  // Even finishing an existing job is refused.
  EXPECT_FALSE(Ok(record.FinishJob(1, JobResult::Fail, 1, "")));
  EXPECT_FALSE(Ok(record.ResetCounters()));
  std::vector<JobRow> marked;
  EXPECT_FALSE(Took(record.MarkInterruptedJobs(), marked));
  opened.Record.reset();
  // Closing a read-only record must leave no trace in the .db bytes.
  EXPECT_EQ(dir.Read("production.db"), before);
}

// --- The file among a station's operators ---------------------------------------------------

// The umask as a station's programs set it, for as long as the object lives.
class ScopedUmask {
 public:
  // umask returns the previous mask, which is kept so the destructor can restore it.
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

 private:
  const mode_t old_;
};

// std::filesystem::status follows symlinks, so this reads the mode of the link's target.
std::filesystem::perms Mode(const std::string& path) { return std::filesystem::status(path).permissions(); }

// Operators take turns at a station: what one made, the next must write.
TEST_F(ProductionRecord, UnderTheStationsUmaskANewRecordAndItsLogAreGroupWritable) {
  using std::filesystem::perms;
  // Mask 0002 clears only the others' write bit, so new files keep group write.
  ScopedUmask shared(0002);
  auto record = Open();
  RunWriteJob(*record, Values("SN1"), JobResult::Pass);
  // "-wal" and "-shm" are SQLite's log and shared-memory files beside the .db; after a job was
  // written, all three must follow the mask.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    // Of the two write bits, only group write may be set.
    EXPECT_EQ(Mode(Path() + suffix) & (perms::group_write | perms::others_write), perms::group_write) << suffix;
  }
}

// The package may make the record an empty file no operator can delete: a station makes a
// record of it and leaves its owner and mode; a reading tool finds no record in it.
TEST_F(ProductionRecord, AnEmptyFileBecomesARecordKeepingItsModeButIsNoRecordToRead) {
  using std::filesystem::perms;
  dir.Write("production.db", "");
  // Mode 0660 on an empty file, as a package may leave it.
  std::filesystem::permissions(Path(), perms::owner_read | perms::owner_write | perms::group_read | perms::group_write);
  const auto reading = OpenProductionRecord(Path(), "station-1", OpenMode::ReadOnly);
  EXPECT_FALSE(reading.Record);
  EXPECT_THAT(reading.Error, HasSubstr("is empty: no station has written to it yet"));
  // The refused read must not turn the empty file into a record.
  EXPECT_EQ(dir.Read("production.db"), "");

  RunWriteJob(*Open(), Values("SN1"), JobResult::Pass);
  // The writer makes a database inside the existing file, so its mode stays 0660.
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
    // The reader stays open until after record.reset() below, so the station closes while another
    // connection still holds the log.
    auto reader = OpenProductionRecord(Path(), "tool", OpenMode::ReadOnly);
    ASSERT_TRUE(reader.Record) << reader.Error;
    EXPECT_TRUE(Issued(*reader.Record, ItemId::DS, "SN3"));
    record.reset();
  }
  TempDir elsewhere;
  // Only the .db is copied, without -wal or -shm, so the copy shows just what reached the .db file
  // itself.
  std::filesystem::copy_file(Path(), elsewhere.File("production.db"));
  auto copy = OpenProductionRecord(elsewhere.File("production.db"), "station-1", OpenMode::ReadOnly);
  ASSERT_TRUE(copy.Record) << copy.Error;
  RecordSummary summary;
  ASSERT_TRUE(Took(copy.Record->ReadSummary(), summary));
  // All three jobs written above must be in the .db alone.
  EXPECT_EQ(summary.Jobs, 3);
  EXPECT_TRUE(Issued(*copy.Record, ItemId::DS, "SN3"));
}

// --- Reserve before writing ----------------------------------------------------------------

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
         // The lookup goes through job_values_by_value, so a damaged entry for SN0002 hides the
         // job.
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
    // Each damaged tree gets its own file, so the two cases never share damage.
    const std::string path = dir.File(std::string(c.Tree) + ".db");
    {
      auto opened = OpenProductionRecord(path, "station-1");
      ASSERT_TRUE(opened.Record) << opened.Error;
      RunWriteJob(*opened.Record, Values("SN0001", "001122334455"), JobResult::Pass);
      RunWriteJob(*opened.Record, Values("SN0002"), JobResult::Pass);
      // Before the damage, both depths must report no problems.
      for (const auto depth : {CheckDepth::Quick, CheckDepth::Full}) {
        // The vector is seeded with an entry, so a CheckIntegrity that left it untouched would
        // fail the check.
        std::vector<std::string> problems = {"left from before"};
        ASSERT_TRUE(Took(opened.Record->CheckIntegrity(depth), problems));
        // The streamed front() runs only when the expectation fails, that is, when the vector is
        // not empty.
        EXPECT_TRUE(problems.empty()) << problems.front();
      }
    }
    // The record's scope has closed, so the damage is written to a file that nothing holds open.
    DamageIndexEntry(path, c.Tree, "SN0002");
    for (const auto mode : {OpenMode::ReadWrite, OpenMode::ReadOnly}) {
      auto opened = OpenProductionRecord(path, "station-1", mode);
      ASSERT_TRUE(opened.Record) << opened.Error;
      // The damage must actually make the lookup miss; otherwise the check below would prove
      // nothing.
      EXPECT_FALSE(c.StillFound(*opened.Record));
      for (const auto depth : {CheckDepth::Quick, CheckDepth::Full}) {
        std::vector<std::string> problems;
        ASSERT_TRUE(Took(opened.Record->CheckIntegrity(depth), problems));
        // The problem must be found at both depths on a record opened either way.
        EXPECT_THAT(problems, ::testing::Contains(HasSubstr(c.Says)));
      }
    }
  }
}

}  // namespace
