// What the production record costs: the time it adds to one device job with synchronous=FULL,
// and on a record of 1,000,000 jobs the issued lookup, the window's search and pages, the
// time to open it at start-up, quendrix-record find, the file size per job, and what the
// table of issued values costs a job.
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "record/ProductionRecord.h"

namespace {

using namespace record;

// Size of the generated record: Generate's recursive query counts from 1 up to it, and the
// bytes-per-job figure divides the file size by it.
constexpr int kBigJobs = 1'000'000;
// Jobs per TimeDeviceJobs run, and the number of without/with pairs in TimeIssuedTable.
constexpr int kDeviceJobs = 200;
// Random jobs drawn for the lookup, search and page timings on the big record.
constexpr int kLookups = 2000;

// Runs the action once and returns its wall time in milliseconds on the steady clock, so clock
// changes cannot skew a sample.
template <typename Action>
double Time(Action action) {
  const auto start = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
  double Median, P95, Max;
};

// Sorts a copy and picks by index: with 200 samples the median is element 100, p95 element 190 and
// max element 199.
Figures Summarise(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples[samples.size() * 95 / 100], samples.back()};
}

void Print(const char* what, const std::vector<double>& samples) {
  const Figures f = Summarise(samples);
  std::printf("%-52s median %8.3f ms   p95 %8.3f ms   max %8.3f ms   (%zu runs)\n", what, f.Median, f.P95, f.Max,
              samples.size());
}

// Formats base + i as twelve zero-padded uppercase hex digits; base 0xAA0000000000 with i = 5
// gives "AA0000000005". Twelve characters and the terminator fit in 16.
std::string Mac(uint64_t base, int i) {
  char text[16];
  std::snprintf(text, sizeof text, "%012llX", static_cast<unsigned long long>(base + static_cast<uint64_t>(i)));
  return text;
}

// The record calls of one device job with all five items: the issued checks of its values,
// the reservation, a written mark per item and the result.
// Empty when the job went through, else what failed.
std::string DeviceJob(CProductionRecord& record, int n) {
  // Four Auto values and one typed IMEI. For n = 7 the IMEI is "35" + "100000000007", fourteen
  // digits.
  const std::vector<NewValue> values = {
      {ItemId::DS, "DEV" + std::to_string(n), ItemSource::Auto},
      {ItemId::WM, Mac(0xAA0000000000, n), ItemSource::Auto},
      {ItemId::BM, Mac(0xAB0000000000, n), ItemSource::Auto},
      {ItemId::LM, Mac(0xAC0000000000, n), ItemSource::Auto},
      {ItemId::IM, "35" + std::to_string(100000000000 + n), ItemSource::Input},
  };
  // Each value is checked before anything is reserved. A failed lookup and a value already held by
  // a job both end the job early, so that job's time covers only the checks.
  for (const auto& value : values) {
    const auto holder = record.FindIssued(value.Item, value.Value);
    if (!holder) return holder.error().Message;
    if (*holder) return value.Value + " is issued to job " + std::to_string((*holder)->Job) + " already";
  }
  const auto job = record.BeginWriteJob(values);
  if (!job) return job.error().Message;
  for (const auto& value : values) {
    if (const auto marked = record.MarkWritten(*job, value.Item); !marked) return marked.error().Message;
  }
  // Passes with a nominal elapsed time; an empty return string is the only success signal callers
  // test.
  const auto finished = record.FinishJob(*job, JobResult::Pass, 20000, "");
  return finished ? std::string() : finished.error().Message;
}

// `first` numbers the values, so each run's serials and MACs are distinct. Every job is timed,
// failed or not, and only the first failure is printed.
std::vector<double> TimeDeviceJobs(CProductionRecord& record, int first) {
  std::vector<double> samples;
  std::string problem;
  for (int i = 0; i < kDeviceJobs; ++i) {
    samples.push_back(Time([&] {
      const std::string failed = DeviceJob(record, first + i);
      if (problem.empty()) problem = failed;
    }));
  }
  if (!problem.empty()) std::printf("  a device job failed: %s\n", problem.c_str());
  return samples;
}

// The jobs and their five values written straight into the file in one transaction.
bool Generate(const std::string& path) {
  // Writes straight into a file that already has the record's tables. One transaction with
  // synchronous OFF keeps generation fast. Every twentieth job fails, so 50,000 fail and only the
  // 950,000 passed jobs put their five values into issued. The final TRUNCATE checkpoint moves the
  // WAL into the main file, so the size read afterwards counts every row.
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  const std::string sql =
      "PRAGMA synchronous = OFF; BEGIN;"
      "CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);"
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
      std::to_string(kBigJobs) +
      ") "
      "INSERT INTO n SELECT i FROM c;"
      "INSERT INTO jobs(id, station, kind, started, finished, result, elapsed_ms, detail, counted) "
      "SELECT i, 'bench', 'write', strftime('%Y-%m-%dT%H:%M:%fZ', 1700000000 + i * 30, 'unixepoch'), "
      "strftime('%Y-%m-%dT%H:%M:%fZ', 1700000000 + i * 30 + 25, 'unixepoch'), "
      "CASE WHEN i % 20 = 0 THEN 'fail' ELSE 'pass' END, 25000, "
      "CASE WHEN i % 20 = 0 THEN 'Write WifiMac failed.' ELSE '' END, 1 FROM n;"
      "INSERT INTO job_values SELECT i, 'sn', printf('SN%08d', i), 'auto', 'written', '' FROM n;"
      "INSERT INTO job_values SELECT i, 'wifi_mac', printf('%012X', 73300775185 * 256 + i), 'auto', 'written', '' FROM "
      "n;"
      "INSERT INTO job_values SELECT i, 'bt_mac', printf('%012X', 10995116277760 + i), 'auto', 'written', '' FROM n;"
      "INSERT INTO job_values SELECT i, 'lan_mac', printf('%012X', 13194139533312 + i), 'auto', 'written', '' FROM n;"
      "INSERT INTO job_values SELECT i, 'imei', printf('49015420%07d', i), 'input', 'written', '' FROM n;"
      "INSERT INTO issued(item, value, job) SELECT v.item, v.value, v.job FROM job_values v JOIN jobs j "
      "ON j.id = v.job WHERE j.result = 'pass';"
      "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);";
  char* error = nullptr;
  const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
  if (!ok) std::printf("generating failed: %s\n", error ? error : "");
  // sqlite3_free accepts null, so this runs whether or not exec set a message.
  sqlite3_free(error);
  sqlite3_close(db);
  return ok;
}

// What one flush to this disk costs: a device job waits for two (reservation, result).
std::vector<double> TimeFlushes(const std::string& folder) {
  // Times 50 rounds of a 4 KB write followed by fdatasync, each sample covering both calls. If the
  // file cannot be opened, no samples are taken.
  const std::string file = folder + "/flush";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<double> samples;
  const std::string block(4096, 'x');
  for (int i = 0; i < 50 && fd >= 0; ++i) {
    samples.push_back(Time([&] { (void)!(::write(fd, block.data(), block.size()) && ::fdatasync(fd) == 0); }));
  }
  if (fd >= 0) ::close(fd);
  std::filesystem::remove(file);
  return samples;
}

// What the table of issued values costs a job in the file: a job's rows (its row and five
// values) written in one transaction, alternately without and with the five issued rows
// the record adds, each committed as a job's beginning is (synchronous=FULL).
void TimeIssuedTable(const std::string& path) {
  // Uses a separate connection on the record's file. Inside each transaction max(id) is the job
  // row just inserted, so the value rows and issued rows point at it. Pairs alternate so both
  // series see the same growing file.
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  const std::string values =
      "INSERT INTO job_values(job, item, value, source, state) SELECT (SELECT max(id) FROM jobs), column1, "
      "column1 || '-' || (SELECT max(id) FROM jobs), 'auto', 'reserved' FROM (VALUES ('sn'), ('wifi_mac'), ('bt_mac'), "
      "('lan_mac'), ('imei'));";
  const std::string job = "BEGIN; INSERT INTO jobs(station, kind, started) VALUES('bench issued', 'write', '');";
  const std::string without = job + values + "COMMIT;";
  const std::string with =
      job +
      "INSERT INTO issued(item, value, job) SELECT column1, 'issued-' || column1 || '-' || "
      "(SELECT max(id) FROM jobs), (SELECT max(id) FROM jobs) FROM (VALUES ('sn'), ('wifi_mac'), ('bt_mac'), "
      "('lan_mac'), ('imei'));" +
      values + "COMMIT;";
  std::vector<double> plain, issued;
  // synchronous is a per-connection setting, so FULL applies only to these timed commits. Once any
  // exec fails, `ok` stays false and the outer loop stops.
  bool ok = sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr) == SQLITE_OK;
  for (int i = 0; i < kDeviceJobs && ok; ++i) {
    for (auto [sql, samples] : {std::pair{&without, &plain}, std::pair{&with, &issued}}) {
      samples->push_back(Time([&] { ok &= sqlite3_exec(db, sql->c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }));
    }
  }
  // The error text is read before closing, while the handle still holds it.
  if (!ok) std::printf("  a job's rows failed: %s\n", sqlite3_errmsg(db));
  sqlite3_close(db);
  if (!ok) return;
  Print("a job's rows, without issued values", plain);
  Print("a job's rows, with its 5 issued values", issued);
  std::printf("%-52s %8.3f ms\n", "what the issued table adds (difference of medians)",
              Summarise(issued).Median - Summarise(plain).Median);
}

}  // namespace

int main(int argc, char** argv) {
  // mkdtemp rewrites the trailing XXXXXX in place through data(). A first argument moves the
  // folder, and with it the flush and record timings, onto another disk.
  std::string folder = (std::filesystem::temp_directory_path() / "bench-record-XXXXXX").string();
  if (argc > 1) folder = std::string(argv[1]) + "/bench-record-XXXXXX";
  if (!mkdtemp(folder.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string path = folder + "/production.db";
  std::printf("record in %s\n", folder.c_str());

  // The raw flush cost comes first, as a yardstick for the device job, which waits for two.
  Print("one 4 KB write and fdatasync on this disk", TimeFlushes(folder));
  {
    auto opened = OpenProductionRecord(path, "bench");
    if (!opened.Record) return std::printf("%s\n", opened.Error.c_str()), 1;
    Print("device job, empty record (5 lookups, reserve, 5 marks, result)", TimeDeviceJobs(*opened.Record, 0));
  }
  // The small record's file and its -wal and -shm companions go. Opening and closing once then
  // leaves a fresh file with the tables for Generate to fill.
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
  { (void)OpenProductionRecord(path, "bench"); }

  const double generating = Time([&] { Generate(path); });
  std::printf("%-52s %.1f s\n", "generating 1,000,000 jobs", generating / 1000);
  const auto bytes = std::filesystem::file_size(path);
  std::printf("%-52s %.1f MB, %.0f bytes per job (5 values)\n", "file size", bytes / 1e6,
              static_cast<double>(bytes) / kBigJobs);

  // Ten start-ups, each doing the open, the interrupted-job marking and the station counter read
  // as one sample.
  std::vector<double> opens;
  for (int i = 0; i < 10; ++i) {
    opens.push_back(Time([&] {
      auto opened = OpenProductionRecord(path, "bench");
      if (!opened.Record || !opened.Record->MarkInterruptedJobs() ||
          !opened.Record->ReadCounters(CounterScope::Station)) {
        std::printf("open failed\n");
      }
    }));
  }
  Print("open, mark interrupted jobs, read counters", opens);

  auto opened = OpenProductionRecord(path, "bench");
  auto& record = *opened.Record;
  // Fixed seed, so every run draws the same job numbers.
  std::mt19937 random(13);
  std::uniform_int_distribution<int> anyJob(1, kBigJobs);
  std::vector<double> issued, search, macSearch, firstPage, deepPage;
  for (int i = 0; i < kLookups; ++i) {
    const int n = anyJob(random);
    // Same base as Generate's wifi_mac, so the value looked up is the one issued to job n.
    issued.push_back(Time([&] { (void)record.FindIssued(ItemId::WM, Mac(73300775185ULL * 256, n)); }));
    char sn[16];
    // Matches Generate's printf('SN%08d', i), so each search hits exactly one job.
    std::snprintf(sn, sizeof sn, "SN%08d", n);
    search.push_back(Time([&] { (void)record.SearchJobs(sn, 50); }));
    // Generate's bt_mac base, rewritten as six colon-separated pairs as a user would type it.
    const std::string mac = Mac(10995116277760ULL, n);
    const std::string colons = mac.substr(0, 2) + ":" + mac.substr(2, 2) + ":" + mac.substr(4, 2) + ":" +
                               mac.substr(6, 2) + ":" + mac.substr(8, 2) + ":" + mac.substr(10, 2);
    macSearch.push_back(Time([&] { (void)record.SearchJobs(colons, 50); }));
    // A default query gives the newest page; setting After to n gives a keyset page that starts at
    // a random depth.
    JobQuery query;
    firstPage.push_back(Time([&] { (void)record.ListJobs(query); }));
    query.After = n;
    deepPage.push_back(Time([&] { (void)record.ListJobs(query); }));
  }
  Print("issued lookup (FindIssued)", issued);
  Print("window search, serial number", search);
  Print("window search, MAC typed with colons", macSearch);
  Print("window page, newest 50 jobs with values", firstPage);
  Print("window page, 50 jobs at a random depth (keyset)", deepPage);
  // Numbering starts at kBigJobs, so the 200 new jobs land on a record already holding 1,000,000.
  Print("device job, 1,000,000-job record", TimeDeviceJobs(record, kBigJobs));
  TimeIssuedTable(path);

  std::vector<double> tool;
  // The time covers the whole process: start-up, opening the file and one search for the middle
  // job. Output is thrown away.
  const std::string command =
      std::string(QUENDRIX_BIN_DIR) + "/quendrix-record --db " + path + " find SN00500000 >/dev/null";
  for (int i = 0; i < 5; ++i) tool.push_back(Time([&] { (void)std::system(command.c_str()); }));
  Print("quendrix-record find (whole process)", tool);

  // The record is closed before its folder is removed.
  opened.Record.reset();
  std::filesystem::remove_all(folder);
  return 0;
}
