// What the line's shared pool costs, on a throwaway PostgreSQL server on this machine (a
// Unix socket, as a line's server on the next desk is not): values taken per second by
// eight stations at once, each on its own connection, and the time the pool adds to the
// record calls of one device job of five Auto items. Each figure stands beside the same
// measure for a bare single-row UPDATE ... RETURNING on the same server (a counter handing
// out numbers, committed as a take is, without a flush), the least a round trip that takes
// something can cost here; the ratio says how close to that limit the pool is. And what
// the table of issued values costs a job on the server.
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "items/ItemId.h"
#include "record/ProductionRecord.h"
#include "support/PostgresCluster.h"

namespace {

using namespace record;
using Clock = std::chrono::steady_clock;

constexpr int kStations = 8;
constexpr auto kRunTime = std::chrono::seconds(5);
constexpr int kDeviceJobs = 300;

const std::vector<ItemId> kItems(kAllItems.begin(), kAllItems.end());

struct PoolStart {
  ItemId Item;
  const char* Start;
  const char* End;
};
constexpr PoolStart kRanges[] = {
    {ItemId::DS, "BN00000001", "BN00999999"},         {ItemId::WM, "0A0000000000", "0A0000FFFFFF"},
    {ItemId::BM, "0C0000000000", "0C0000FFFFFF"},     {ItemId::LM, "0E0000000000", "0E0000FFFFFF"},
    {ItemId::IM, "35000000000000", "35000000999999"},
};

std::unique_ptr<CProductionRecord> Open(const std::string& uri, const std::string& station) {
  OpenResult opened = OpenProductionRecord(uri, station);
  if (!opened.Record) std::fprintf(stderr, "bench_line_pool: %s\n", opened.Error.c_str());
  return std::move(opened.Record);
}

// A connection of its own beside the record's, for raw statements and the bare counter: one
// row, each UPDATE ... RETURNING hands out its next number, committed without waiting for
// the disk as a take is.
class CRawConnection {
 public:
  explicit CRawConnection(const std::string& uri) : connection_(PQconnectdb(uri.c_str())) {
    PQsetNoticeProcessor(
        connection_, [](void*, const char*) {}, nullptr);
    Ok = PQstatus(connection_) == CONNECTION_OK && Exec("SET synchronous_commit = off") &&
         Exec("CREATE TABLE IF NOT EXISTS bare_counter(id integer PRIMARY KEY, next bigint NOT NULL)") &&
         Exec("INSERT INTO bare_counter VALUES(1, 0) ON CONFLICT DO NOTHING");
  }
  ~CRawConnection() { PQfinish(connection_); }
  bool Take() {
    PGresult* result = PQexecParams(connection_, "UPDATE bare_counter SET next = next + 1 WHERE id = $1 RETURNING next",
                                    1, nullptr, kOne, nullptr, nullptr, 0);
    const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
    PQclear(result);
    return ok;
  }
  // Runs `sql` (no parameters); false when it failed.
  bool Exec(const char* sql) {
    PGresult* result = PQexec(connection_, sql);
    const auto status = PQresultStatus(result);
    PQclear(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }

  bool Ok = false;

 private:
  static constexpr const char* kOne[] = {"1"};
  PGconn* connection_;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples.empty() ? 0 : samples[samples.size() / 2];
}

double P95(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples.empty() ? 0 : samples[samples.size() * 95 / 100];
}

// The record calls of one device job: its values reserved, each marked written, the result.
Result<void> RecordJob(CProductionRecord& record, const std::vector<NewValue>& values) {
  const auto job = record.BeginWriteJob(values);
  if (!job) return job.error();
  for (const NewValue& value : values) {
    if (auto marked = record.MarkWritten(*job, value.Item); !marked) return marked;
  }
  return record.FinishJob(*job, JobResult::Pass, 100, "");
}

std::vector<NewValue> Pooled(const std::vector<PoolValue>& taken) {
  std::vector<NewValue> values;
  for (const PoolValue& value : taken)
    values.push_back({value.Item, value.Value, ItemSource::Auto, ValueNote::None, true});
  return values;
}

// Eight connections take numbers from the bare counter as fast as the server lets them.
double BareConcurrently(const std::string& uri) {
  std::atomic<int64_t> taken{0};
  std::vector<std::thread> stations;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kStations; ++i) {
    stations.emplace_back([&] {
      CRawConnection counter(uri);
      while (counter.Ok && Clock::now() - start < kRunTime && counter.Take()) ++taken;
    });
  }
  for (auto& station : stations) station.join();
  return static_cast<double>(taken) / (Ms(Clock::now() - start) / 1000);
}

// Eight stations take values for whole jobs (five items, one round trip each) as fast as
// the server lets them, and record each job as passed.
void TakeConcurrently(const std::string& uri) {
  std::atomic<int64_t> values{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> stations;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kStations; ++i) {
    stations.emplace_back([&, i] {
      auto record = Open(uri, "bench station " + std::to_string(i));
      if (!record) return failed.store(true);
      while (Clock::now() - start < kRunTime) {
        const auto taken = record->TakeFromPool(kItems);
        if (!taken) {
          std::fprintf(stderr, "bench_line_pool: %s\n", taken.error().Message.c_str());
          return failed.store(true);
        }
        if (const auto recorded = RecordJob(*record, Pooled(*taken)); !recorded) {
          std::fprintf(stderr, "bench_line_pool: %s\n", recorded.error().Message.c_str());
          return failed.store(true);
        }
        values += static_cast<int64_t>(taken->size());
      }
    });
  }
  for (auto& station : stations) station.join();
  const double seconds = Ms(Clock::now() - start) / 1000;
  if (failed) return;
  const double rate = static_cast<double>(values) / seconds;
  const double bare = BareConcurrently(uri);
  std::printf("%d stations, take + job record:  %8.0f values/s  (%lld values in %.1f s; target at least 3000/s)\n",
              kStations, rate, static_cast<long long>(values.load()), seconds);
  std::printf("%d connections, bare UPDATE RETURNING: %8.0f numbers/s  (values/s is %.3f of it)\n", kStations, bare,
              rate / bare);
}

// One station, jobs one after another: the record calls with the station's own values,
// then with values taken from the pool. The difference is what the pool adds to a job.
void TimeOneStation(const std::string& uri) {
  auto record = Open(uri, "bench single");
  CRawConnection counter(uri);
  if (!record || !counter.Ok) return;
  std::vector<double> own, pooled, take, bare;
  for (int n = 0; n < kDeviceJobs; ++n) {
    char mac[16];
    std::snprintf(mac, sizeof mac, "1A%010X", n);
    const std::vector<NewValue> values = {{ItemId::DS, "OWN" + std::to_string(n), ItemSource::Auto},
                                          {ItemId::WM, mac, ItemSource::Auto},
                                          {ItemId::BM, std::string("1C") + (mac + 2), ItemSource::Auto},
                                          {ItemId::LM, std::string("1E") + (mac + 2), ItemSource::Auto},
                                          {ItemId::IM, "3600000" + std::to_string(1000000 + n), ItemSource::Auto}};
    Clock::time_point start = Clock::now();
    if (const auto recorded = RecordJob(*record, values); !recorded)
      return (void)std::fprintf(stderr, "bench_line_pool: %s\n", recorded.error().Message.c_str());
    own.push_back(Ms(Clock::now() - start));

    start = Clock::now();
    const auto taken = record->TakeFromPool(kItems);
    if (!taken) return (void)std::fprintf(stderr, "bench_line_pool: %s\n", taken.error().Message.c_str());
    const Clock::time_point took = Clock::now();
    if (const auto recorded = RecordJob(*record, Pooled(*taken)); !recorded)
      return (void)std::fprintf(stderr, "bench_line_pool: %s\n", recorded.error().Message.c_str());
    take.push_back(Ms(took - start));
    pooled.push_back(Ms(Clock::now() - start));
    start = Clock::now();
    if (!counter.Take()) return (void)std::fprintf(stderr, "bench_line_pool: the bare counter failed\n");
    bare.push_back(Ms(Clock::now() - start));
  }
  std::printf("one station, job record, own values:  median %6.2f ms  p95 %6.2f ms  (%d jobs)\n", Median(own), P95(own),
              kDeviceJobs);
  std::printf("one station, job record, pool values: median %6.2f ms  p95 %6.2f ms\n", Median(pooled), P95(pooled));
  std::printf("the take alone (5 items, 1 round trip):   median %6.2f ms  p95 %6.2f ms  (target: at most 1 ms)\n",
              Median(take), P95(take));
  std::printf("a bare UPDATE RETURNING, same server:    median %6.2f ms  p95 %6.2f ms  (the take is %.1f times it)\n",
              Median(bare), P95(bare), Median(take) / Median(bare));
}

// What the table of issued values costs a job on the server: a job's rows written in one
// round trip (its row and five values), alternately without and with the five issued
// rows the record adds, each committed as a job's beginning is (waiting for the disk).
void TimeIssuedTable(const std::string& uri) {
  CRawConnection connection(uri);
  if (!connection.Ok || !connection.Exec("SET synchronous_commit = on")) return;
  const std::string values =
      "INSERT INTO job_values(job, item, value, source, state) SELECT j, k, k || '-' || j, 'auto', 'reserved' "
      "FROM unnest(ARRAY['sn', 'wifi_mac', 'bt_mac', 'lan_mac', 'imei']) k;";
  const std::string job =
      "DO $$ DECLARE j bigint; BEGIN INSERT INTO jobs(station, kind, started) VALUES('bench issued', "
      "'write', '') RETURNING id INTO j; " +
      values;
  const std::string without = job + " END $$";
  const std::string with = job +
                           " INSERT INTO issued(item, value, job) SELECT k, 'issued-' || k || '-' || j, j "
                           "FROM unnest(ARRAY['sn', 'wifi_mac', 'bt_mac', 'lan_mac', 'imei']) k; END $$";
  std::vector<double> plain, issued;
  for (int n = 0; n < kDeviceJobs; ++n) {
    for (auto [sql, samples] : {std::pair{&without, &plain}, std::pair{&with, &issued}}) {
      const Clock::time_point start = Clock::now();
      if (!connection.Exec(sql->c_str())) return (void)std::fprintf(stderr, "bench_line_pool: a job's rows failed\n");
      samples->push_back(Ms(Clock::now() - start));
    }
  }
  std::printf("a job's rows, without issued values:     median %6.2f ms  p95 %6.2f ms\n", Median(plain), P95(plain));
  std::printf("a job's rows, with its 5 issued values:   median %6.2f ms  p95 %6.2f ms  (the table adds %.3f ms)\n",
              Median(issued), P95(issued), Median(issued) - Median(plain));
}

}  // namespace

int main() {
  CPostgresCluster cluster(CPostgresCluster::Commits::Durable);
  if (!cluster.Error().empty() || !cluster.CreateDatabase("line")) {
    std::fprintf(stderr, "bench_line_pool: no PostgreSQL server: %s\n", cluster.Error().c_str());
    return 1;
  }
  auto engineer = Open(cluster.Uri("line"), "engineer");
  if (!engineer) return 1;
  for (const PoolStart& range : kRanges) {
    if (auto set = engineer->SetPoolRange(range.Item, range.Start, range.End); !set) {
      std::fprintf(stderr, "bench_line_pool: %s\n", set.error().Message.c_str());
      return 1;
    }
  }
  TimeOneStation(cluster.Uri("line"));
  TimeIssuedTable(cluster.Uri("line"));
  TakeConcurrently(cluster.Uri("line"));
  return 0;
}
