#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "items/ItemChecks.h"
#include "items/ItemTable.h"
#include "items/RangeRules.h"
#include "record/AuditChain.h"
#include "record/PostgresQuery.h"
#include "record/PostgresRoles.h"
#include "record/PostgresSchema.h"
#include "record/ProductionRecord.h"
#include "record/RawDatabase.h"
#include "record/RecordTestSupport.h"
#include "record/ServerWaits.h"
#include "record/ValueForm.h"
#include "support/JobTestContext.h"
#include "support/PostgresCluster.h"
#include "support/RecordResults.h"
#include "text/TextCodec.h"

namespace {

using namespace record;
using ::testing::HasSubstr;
using ::testing::Not;

std::string WithCheckDigit(const std::string& body) { return text::ToUtf8(ImeiWithCheckDigit(text::FromUtf8(body))); }

// One cluster per test program; every test gets a database of its own.
CPostgresCluster& Cluster() {
  static CPostgresCluster cluster;
  return cluster;
}

std::string FreshDatabase() {
  static int counter = 0;
  const std::string name = "record_" + std::to_string(++counter);
  EXPECT_TRUE(Cluster().CreateDatabase(name)) << Cluster().Error();
  return name;
}

const std::string kWifiStart = "001122000000";
const std::string kWifiEnd = "001122000FFF";

// How a call ended: the kind of its failure (none when it succeeded) and its message.
struct CallFailure {
  std::optional<ErrorKind> Kind;
  std::string Message;
};

template <typename T>
CallFailure FailureIn(const Result<T>& result) {
  return {KindOf(result), FailureOf(result)};
}

// Each browsing call on `record`, and what its message says it could not do when the record
// answers but does not read right.
struct BrowsingCall {
  const char* Name;
  std::function<CallFailure()> Call;
  const char* Says;
};

std::vector<BrowsingCall> BrowsingCalls(CProductionRecord& record) {
  return {
      {"ListJobs", [&record] { return FailureIn(record.ListJobs({})); }, "cannot read the jobs"},
      {"ForEachJob", [&record] { return FailureIn(record.ForEachJob({}, [](const JobRow&) { return true; })); },
       "cannot read the jobs"},
      {"SearchJobs", [&record] { return FailureIn(record.SearchJobs("SN1", 10)); }, "cannot read job 1"},
      {"ReadSummary", [&record] { return FailureIn(record.ReadSummary()); }, "cannot read the record's figures"},
      {"CheckIntegrity", [&record] { return FailureIn(record.CheckIntegrity(CheckDepth::Quick)); },
       "cannot check the record"},
  };
}

// --- Behaviours both backends share -------------------------------------------------------

// A line server set up for least privilege: its stations log in as "line_station", a member
// of the station's group, and its engineer as "line_engineer".
const std::string kStationLogin = "line_station";
const std::string kEngineerLogin = "line_engineer";

std::string SetUpLineDatabase() {
  const std::string database = FreshDatabase();
  EXPECT_TRUE(Cluster().CreateLogin(kStationLogin) && Cluster().CreateLogin(kEngineerLogin)) << Cluster().Error();
  EXPECT_TRUE(Ok(postgresroles::SetUpLineServer(Cluster().Uri(database), {{kStationLogin}, {kEngineerLogin}})));
  return database;
}

// A file; a server where each station owns the record it created (a bench); and a server set
// up for a line, where the stations have their group's rights alone.
enum class Backend { File, Server, LineServer };

class BothBackends : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (OnServer()) {
      ASSERT_EQ(Cluster().Error(), "");
    }
    if (GetParam() == Backend::Server) {
      database_ = FreshDatabase();
      location_ = Cluster().Uri(database_);
    } else if (GetParam() == Backend::LineServer) {
      database_ = SetUpLineDatabase();
      location_ = Cluster().Uri(database_, kStationLogin);
    } else {
      location_ = file_.Path();
    }
  }
  bool OnServer() const { return GetParam() != Backend::File; }
  std::unique_ptr<CProductionRecord> Open(const std::string& station = "station-1") {
    auto opened = OpenProductionRecord(location_, station);
    EXPECT_TRUE(opened.Record) << opened.Error;
    return std::move(opened.Record);
  }
  // The record as `station` sees it. On a server each station keeps its connection; a file
  // serves one station process at a time, so there the previous station's record is closed
  // first, as when a station is renamed.
  CProductionRecord& As(const std::string& station) {
    if (!OnServer() && stations_.count(station) == 0) stations_.clear();
    auto& record = stations_[station];
    if (!record) record = Open(station);
    return *record;
  }
  std::optional<IssuedHolder> Issued(CProductionRecord& record, ItemId item, const std::string& value) {
    std::optional<IssuedHolder> holder;
    EXPECT_TRUE(Took(record.FindIssued(item, value), holder));
    return holder;
  }
  Counters Count(CProductionRecord& record, CounterScope scope) {
    Counters counters;
    EXPECT_TRUE(Took(record.ReadCounters(scope), counters));
    return counters;
  }
  // What a station's restart does: its record closed and opened again, then the jobs it left
  // without a result marked interrupted (handed to `interrupted` when given).
  CProductionRecord& Restart(const std::string& station = "station-1", std::vector<JobRow>* interrupted = nullptr) {
    stations_.erase(station);
    CProductionRecord& record = As(station);
    std::vector<JobRow> marked;
    EXPECT_TRUE(Took(record.MarkInterruptedJobs(), marked));
    if (interrupted) *interrupted = marked;
    return record;
  }
  // The record of `station` closed and opened again, nothing marked yet.
  CProductionRecord& Reopen(const std::string& station = "station-1") {
    stations_.erase(station);
    return As(station);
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
  void ExpectCounters(CProductionRecord& record, int64_t passed, int64_t failed, int64_t total) {
    const Counters counters = Count(record, CounterScope::Station);
    EXPECT_EQ(counters.Passed, passed);
    EXPECT_EQ(counters.Failed, failed);
    EXPECT_EQ(counters.Total, total);
  }
  // Runs `sql` on the record's database past the record, as an administrator would.
  void Exec(const std::string& sql) {
    if (OnServer()) {
      EXPECT_TRUE(Cluster().Query(database_, sql)) << Cluster().Error();
    } else {
      RawDatabase(location_).Exec(sql);
    }
  }
  // The first column of the first row of `sql`, read past the record.
  std::string Text(const std::string& sql) {
    if (!OnServer()) return RawDatabase(location_).Text(sql);
    const auto text = Cluster().Query(database_, sql);
    EXPECT_TRUE(text) << Cluster().Error();
    return text.value_or("");
  }

  RecordFile file_;
  std::string database_;  // on a server
  std::string location_;
  std::map<std::string, std::unique_ptr<CProductionRecord>> stations_;
};

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  constexpr const char* kNames[] = {"File", "Server", "LineServer"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Backend, BothBackends, ::testing::Values(Backend::File, Backend::Server, Backend::LineServer),
                         BackendName);

TEST_P(BothBackends, PassedAndInterruptedJobsHoldTheirValuesFailedOnesDoNot) {
  auto record = Open();
  ASSERT_TRUE(record);
  const int64_t passed = RunWriteJob(*record, Values("SN1", "00:11:22:33:44:55"), JobResult::Pass);
  RunWriteJob(*record, Values("SN2"), JobResult::Fail);
  RunWriteJob(*record, Values("SN3"), JobResult::Aborted);
  const int64_t crashed = StartWriteJob(*record, Values("SN4"));
  EXPECT_THAT(FailureOf(record->FinishJob(passed, JobResult::Fail, 1, "again")), HasSubstr("already has a result"));
  record.reset();

  auto reopened = Open();
  std::vector<JobRow> marked;
  ASSERT_TRUE(Took(reopened->MarkInterruptedJobs(), marked));
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].Id, crashed);
  EXPECT_EQ(marked[0].Result, JobResult::Interrupted);
  ASSERT_TRUE(Took(reopened->MarkInterruptedJobs(), marked));
  EXPECT_TRUE(marked.empty());

  const auto mac = Issued(*reopened, ItemId::WM, "001122334455");
  ASSERT_TRUE(mac);
  EXPECT_EQ(mac->Job, passed);
  EXPECT_TRUE(mac->Passed());
  EXPECT_FALSE(Issued(*reopened, ItemId::DS, "SN2"));
  EXPECT_FALSE(Issued(*reopened, ItemId::DS, "SN3"));
  const auto interrupted = Issued(*reopened, ItemId::DS, "SN4");
  ASSERT_TRUE(interrupted);
  EXPECT_FALSE(interrupted->Passed());

  std::vector<JobRow> found;
  ASSERT_TRUE(Took(reopened->SearchJobs(" 00-11-22-33-44-55 ", 10), found));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Id, passed);
  RecordSummary summary;
  ASSERT_TRUE(Took(reopened->ReadSummary(), summary));
  EXPECT_EQ(summary.WriteJobs, 4);
  EXPECT_EQ(summary.WriteResults[static_cast<size_t>(JobResult::Interrupted)], 1);
  EXPECT_EQ(summary.Running, 0);
}

// One rule and one normal form on both backends: a malformed value is never stored, and an
// IMEI written with its check digit is the same value as its 14-digit body.
TEST_P(BothBackends, MalformedValuesAreRefusedAndAnImeiIsOneValueWithOrWithoutItsCheckDigit) {
  auto record = Open();
  ASSERT_TRUE(record);
  const NewValue refused[] = {
      {ItemId::DS, "QDX000001\r", ItemSource::Input, ValueNote::None},
      {ItemId::DS, "QDX\t000001", ItemSource::Input, ValueNote::None},
      {ItemId::IM, "490154203237519", ItemSource::Input, ValueNote::None},
      {ItemId::WM, "01:11:22:33:44:55", ItemSource::Input, ValueNote::None},
  };
  for (const NewValue& value : refused) {
    int64_t job = 0;
    EXPECT_FALSE(Took(record->BeginWriteJob({value}), job)) << value.Value;
  }
  RunWriteJob(*record, {{ItemId::IM, "490154203237518", ItemSource::Input, ValueNote::None}}, JobResult::Pass);
  EXPECT_TRUE(Issued(*record, ItemId::IM, "49015420323751"));
  EXPECT_TRUE(Issued(*record, ItemId::IM, "490154203237518"));
  RecordSummary summary;
  ASSERT_TRUE(Took(record->ReadSummary(), summary));
  EXPECT_EQ(summary.WriteJobs, 1);
}

TEST_P(BothBackends, RecoveryCompletesOrResumesAnInterruptedJob) {
  auto record = Open();
  const int64_t whole = StartWriteJob(*record, Values("SN1", "001122334401"));
  const int64_t part = StartWriteJob(*record, Values("SN2", "001122334402"));
  std::vector<JobRow> marked;
  ASSERT_TRUE(Took(record->MarkInterruptedJobs(), marked));
  DeviceValues device{};
  device[ItemIndex(ItemId::DS)] = "SN1";
  device[ItemIndex(ItemId::WM)] = "00:11:22:33:44:01";
  std::optional<RecoveryMatch> match;
  ASSERT_TRUE(Took(record->FindInterruptedMatch(device), match));
  ASSERT_TRUE(match);
  EXPECT_EQ(match->Job, whole);
  EXPECT_TRUE(match->Complete);
  ASSERT_TRUE(Ok(record->CompleteRecovered(whole)));
  ASSERT_TRUE(Ok(record->ResumeInterrupted(part)));
  EXPECT_FALSE(Ok(record->ResumeInterrupted(whole)));
  ASSERT_TRUE(Ok(record->FinishJob(part, JobResult::Pass, 5, "")));
  const auto counters = Count(*record, CounterScope::Station);
  EXPECT_EQ(counters.Passed, 2);
  EXPECT_EQ(counters.Total, 2);
}

// A label is pending from the transaction that commits a write job's pass, only while the
// station prints labels, and leaves the queue once printed or failed; a try that did not
// print keeps it in place with the printer's answer.
TEST_P(BothBackends, APassLeavesAPendingLabelThatPrintsOnceInOrder) {
  auto record = Open();
  const int64_t before = RunWriteJob(*record, Values("SN0", "001122334400"), JobResult::Pass);
  record->PrintLabels(true);
  const int64_t first = RunWriteJob(*record, Values("SN1", "001122334401"), JobResult::Pass);
  const int64_t failed = RunWriteJob(*record, Values("SN2"), JobResult::Fail);
  int64_t read = 0;
  ASSERT_TRUE(Took(record->BeginReadJob(), read));
  ASSERT_TRUE(Ok(record->FinishJob(read, JobResult::Pass, 1, "")));
  const int64_t recovered = StartWriteJob(*record, Values("SN3"));
  std::vector<JobRow> marked;
  ASSERT_TRUE(Took(record->MarkInterruptedJobs(), marked));
  ASSERT_TRUE(Ok(record->CompleteRecovered(recovered)));

  std::vector<PendingLabel> pending;
  ASSERT_TRUE(Took(record->ListPendingLabels(10), pending));
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].Label.Job, first);
  EXPECT_EQ(pending[0].Job.Values[ItemIndex(ItemId::WM)]->Value, "001122334401");
  EXPECT_EQ(pending[1].Label.Job, recovered);
  for (int64_t none : {before, failed, read}) {
    std::optional<LabelStatus> label;
    ASSERT_TRUE(Took(record->LabelOf(none), label));
    EXPECT_FALSE(label) << none;
  }

  ASSERT_TRUE(Ok(record->MarkLabel(pending[0].Label.Id, LabelState::Pending, "the printer is out of paper")));
  ASSERT_TRUE(Took(record->ListPendingLabels(10), pending));
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].Label.Job, first);
  EXPECT_EQ(pending[0].Label.Attempts, 1);
  EXPECT_EQ(pending[0].Label.Detail, "the printer is out of paper");

  ASSERT_TRUE(Ok(record->MarkLabel(pending[0].Label.Id, LabelState::Printed, "")));
  ASSERT_TRUE(Ok(record->MarkLabel(pending[1].Label.Id, LabelState::Failed, "no {imei}")));
  EXPECT_EQ(KindOf(record->MarkLabel(pending[0].Label.Id, LabelState::Printed, "")), ErrorKind::Refused);
  ASSERT_TRUE(Took(record->ListPendingLabels(10), pending));
  EXPECT_TRUE(pending.empty());
  std::optional<LabelStatus> label;
  ASSERT_TRUE(Took(record->LabelOf(first), label));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->State, LabelState::Printed);
  EXPECT_EQ(label->Attempts, 1);
  ASSERT_TRUE(Took(record->LabelOf(recovered), label));
  EXPECT_EQ(label->State, LabelState::Failed);
  EXPECT_EQ(label->Detail, "no {imei}");
}

// --- The outbox ---------------------------------------------------------------------------

std::vector<int64_t> JobsOf(const std::vector<PendingReport>& pending) {
  std::vector<int64_t> jobs;
  for (const auto& report : pending) jobs.push_back(report.Delivery.Job);
  return jobs;
}

std::vector<std::string> ReportLines(const std::vector<ReportDelivery>& reports) {
  std::vector<std::string> lines;
  for (const auto& report : reports) {
    lines.push_back(std::to_string(report.Job) + " " + report.Station + " " + report.Endpoint + " " +
                    std::string(DeliveryStateName(report.State)));
  }
  return lines;
}

// Every write job's final result (any result, and a recovered pass) leaves one pending report
// to the endpoint set when it was committed; read jobs, interrupted jobs and jobs finished
// while no endpoint was set have none. The sender gets them oldest job first, with the jobs.
TEST_P(BothBackends, AFinalResultLeavesOnePendingReportToTheEndpointSetThen) {
  auto record = Open();
  const int64_t unreported = RunWriteJob(*record, Values("SN0"), JobResult::Pass);
  record->ReportTo("mes");
  const int64_t passed = RunWriteJob(*record, Values("SN1", "001122334401"), JobResult::Pass);
  const int64_t failed = RunWriteJob(*record, Values("SN2"), JobResult::Fail);
  const int64_t aborted = RunWriteJob(*record, Values("SN3"), JobResult::Aborted);
  int64_t read = 0;
  ASSERT_TRUE(Took(record->BeginReadJob(), read));
  ASSERT_TRUE(Ok(record->FinishJob(read, JobResult::Pass, 1, "")));
  const int64_t recovered = StartWriteJob(*record, Values("SN4"));
  const int64_t interrupted = StartWriteJob(*record, Values("SN5"));
  std::vector<JobRow> marked;
  ASSERT_TRUE(Took(record->MarkInterruptedJobs(), marked));
  ASSERT_TRUE(Ok(record->CompleteRecovered(recovered)));
  record->ReportTo("erp");
  const int64_t toErp = RunWriteJob(*record, Values("SN6"), JobResult::Pass);
  record->ReportTo(std::nullopt);
  const int64_t afterwards = RunWriteJob(*record, Values("SN7"), JobResult::Pass);

  std::vector<PendingReport> pending;
  ASSERT_TRUE(Took(record->ListPendingReports("mes", 10), pending));
  EXPECT_EQ(JobsOf(pending), (std::vector<int64_t>{passed, failed, aborted, recovered}));
  ASSERT_FALSE(pending.empty());
  const ReportDelivery& first = pending[0].Delivery;
  EXPECT_EQ(first.Station, "station-1");
  EXPECT_EQ(first.Endpoint, "mes");
  EXPECT_EQ(first.SchemaVersion, 1);
  EXPECT_EQ(first.State, DeliveryState::Pending);
  EXPECT_EQ(first.Attempts, 0);
  EXPECT_EQ(first.NextAttempt, "");
  EXPECT_FALSE(first.Changed.empty());
  EXPECT_EQ(pending[0].Job.Id, passed);
  EXPECT_EQ(pending[0].Job.Values[ItemIndex(ItemId::WM)]->Value, "001122334401");
  ASSERT_TRUE(Took(record->ListPendingReports("mes", 2), pending));
  EXPECT_EQ(JobsOf(pending), (std::vector<int64_t>{passed, failed}));
  ASSERT_TRUE(Took(record->ListPendingReports("erp", 10), pending));
  EXPECT_EQ(JobsOf(pending), (std::vector<int64_t>{toErp}));

  for (int64_t none : {unreported, read, interrupted, afterwards}) {
    std::vector<ReportDelivery> reports;
    ASSERT_TRUE(Took(record->ReportsOf(none), reports));
    EXPECT_TRUE(reports.empty()) << none;
  }
  ReportBacklog backlog;
  ASSERT_TRUE(Took(record->CountReports("mes"), backlog));
  EXPECT_EQ(backlog.Pending, 4);
  EXPECT_EQ(backlog.Failed, 0);
}

// A try's outcome moves a pending report only: delivered with the answer, pending again with
// the error and when to try next (counted), failed until an engineer retries it (on a line
// server with the engineer's login; the station's is refused). The sender's order stays the
// job order whatever the outcomes.
TEST_P(BothBackends, MarkReportMovesOnlyAPendingReportAndRetryMakesAFailedOnePendingAgain) {
  auto record = Open();
  std::unique_ptr<CProductionRecord> engineerRecord;
  if (GetParam() == Backend::LineServer) {
    auto opened = OpenProductionRecord(Cluster().Uri(database_, kEngineerLogin), "engineer");
    ASSERT_TRUE(opened.Record) << opened.Error;
    engineerRecord = std::move(opened.Record);
  }
  CProductionRecord& engineer = engineerRecord ? *engineerRecord : *record;
  record->ReportTo("mes");
  const int64_t first = RunWriteJob(*record, Values("SN1"), JobResult::Pass);
  const int64_t second = RunWriteJob(*record, Values("SN2"), JobResult::Fail);
  const int64_t third = RunWriteJob(*record, Values("SN3"), JobResult::Pass);

  ASSERT_TRUE(Ok(record->MarkReport(first, "mes", DeliveryState::Pending, "503 busy", "2030-01-02T03:04:05Z")));
  ASSERT_TRUE(Ok(record->MarkReport(first, "mes", DeliveryState::Pending, "timed out", "")));
  ASSERT_TRUE(Ok(record->MarkReport(second, "mes", DeliveryState::Failed, "400 unknown serial", "")));
  ASSERT_TRUE(Ok(record->MarkReport(third, "mes", DeliveryState::Delivered, "{\"id\":7}", "")));
  struct Refused {
    const char* Name;
    int64_t Job;
    const char* Endpoint;
    DeliveryState State;
    const char* NextAttempt;
  };
  const Refused refusals[] = {
      {"delivered again", third, "mes", DeliveryState::Delivered, ""},
      {"a failed one", second, "mes", DeliveryState::Pending, ""},
      {"another endpoint", first, "erp", DeliveryState::Delivered, ""},
      {"no such job", third + 1, "mes", DeliveryState::Delivered, ""},
      {"a next attempt that is no time", first, "mes", DeliveryState::Pending, "tomorrow"},
      {"a next attempt for a delivery", first, "mes", DeliveryState::Delivered, "2030-01-02T03:04:05Z"},
  };
  for (const auto& refused : refusals) {
    EXPECT_EQ(KindOf(record->MarkReport(refused.Job, refused.Endpoint, refused.State, "x", refused.NextAttempt)),
              ErrorKind::Refused)
        << refused.Name;
  }

  std::vector<PendingReport> pending;
  ASSERT_TRUE(Took(record->ListPendingReports("mes", 10), pending));
  ASSERT_EQ(JobsOf(pending), (std::vector<int64_t>{first}));
  EXPECT_EQ(pending[0].Delivery.Attempts, 2);
  EXPECT_EQ(pending[0].Delivery.Answer, "timed out");
  EXPECT_EQ(pending[0].Delivery.NextAttempt, "");
  std::vector<ReportDelivery> reports;
  ASSERT_TRUE(Took(record->ReportsOf(third), reports));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].State, DeliveryState::Delivered);
  EXPECT_EQ(reports[0].Answer, "{\"id\":7}");
  EXPECT_EQ(reports[0].Attempts, 0);
  ReportBacklog backlog;
  ASSERT_TRUE(Took(record->CountReports("mes"), backlog));
  EXPECT_EQ(backlog.Pending, 1);
  EXPECT_EQ(backlog.Failed, 1);

  if (engineerRecord) {
    EXPECT_THAT(FailureOf(record->RetryReport(second, std::nullopt)), HasSubstr("only an engineer sends it again"));
  }
  EXPECT_EQ(KindOf(engineer.RetryReport(second, std::string("erp"))), ErrorKind::Refused);
  EXPECT_EQ(KindOf(engineer.RetryReport(third, std::nullopt)), ErrorKind::Refused);
  ASSERT_TRUE(Ok(engineer.RetryReport(second, std::string("mes"))));
  EXPECT_EQ(KindOf(engineer.RetryReport(second, std::nullopt)), ErrorKind::Refused);
  std::vector<AuditEntry> audit;
  ASSERT_TRUE(Took(engineer.ListAudit({}), audit));
  ASSERT_EQ(audit.size(), 1u) << "a refused retry leaves no audit row";
  EXPECT_EQ(audit[0].Event.Kind, AuditKind::ReportRetry);
  EXPECT_EQ(audit[0].Event.Field, "mes");
  EXPECT_EQ(audit[0].Event.OldValue + " " + audit[0].Event.NewValue, "failed pending");
  EXPECT_EQ(audit[0].Event.Detail, "job " + std::to_string(second));
  ASSERT_TRUE(Took(record->ReportsOf(second), reports));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].State, DeliveryState::Pending);
  EXPECT_EQ(reports[0].Attempts, 1);
  EXPECT_EQ(reports[0].Answer, "400 unknown serial");
  EXPECT_EQ(reports[0].NextAttempt, "");
  ASSERT_TRUE(Took(record->ListPendingReports("mes", 10), pending));
  EXPECT_EQ(JobsOf(pending), (std::vector<int64_t>{first, second}));

  ASSERT_TRUE(Ok(record->MarkReport(first, "mes", DeliveryState::Pending, "503 busy", "2030-01-02T03:04:05Z")));
  ASSERT_TRUE(Took(record->ReportsOf(first), reports));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].NextAttempt, "2030-01-02T03:04:05.000Z");
}

// A sender's batch commits every outcome of it or, when one of them cannot be marked, none:
// its reports stay pending and go again.
TEST_P(BothBackends, MarkReportsCommitsTheWholeBatchOrNoneOfIt) {
  auto record = Open();
  record->ReportTo("mes");
  const int64_t first = RunWriteJob(*record, Values("SN1"), JobResult::Pass);
  const int64_t second = RunWriteJob(*record, Values("SN2"), JobResult::Pass);
  const int64_t third = RunWriteJob(*record, Values("SN3"), JobResult::Pass);
  const int64_t fourth = RunWriteJob(*record, Values("SN4"), JobResult::Pass);
  ASSERT_TRUE(Ok(record->MarkReports("mes", {{first, DeliveryState::Delivered, "HTTP 200", ""},
                                             {second, DeliveryState::Failed, "HTTP 422", ""},
                                             {third, DeliveryState::Pending, "HTTP 503", "2030-01-02T03:04:05Z"}})));
  EXPECT_EQ(KindOf(record->MarkReports("mes", {{fourth, DeliveryState::Delivered, "HTTP 200", ""},
                                               {first, DeliveryState::Delivered, "HTTP 200", ""}})),
            ErrorKind::Refused);
  EXPECT_EQ(KindOf(record->MarkReports("mes", {{fourth, DeliveryState::Delivered, "HTTP 200", ""},
                                               {third, DeliveryState::Delivered, "HTTP 200", "tomorrow"}})),
            ErrorKind::Refused);

  const std::pair<int64_t, DeliveryState> states[] = {{first, DeliveryState::Delivered},
                                                      {second, DeliveryState::Failed},
                                                      {third, DeliveryState::Pending},
                                                      {fourth, DeliveryState::Pending}};
  for (const auto& [job, state] : states) {
    std::vector<ReportDelivery> reports;
    ASSERT_TRUE(Took(record->ReportsOf(job), reports));
    ASSERT_EQ(reports.size(), 1u) << job;
    EXPECT_EQ(reports[0].State, state) << job;
  }
  std::vector<PendingReport> pending;
  ASSERT_TRUE(Took(record->ListPendingReports("mes", 10), pending));
  ASSERT_EQ(JobsOf(pending), (std::vector<int64_t>{third, fourth}));
  EXPECT_EQ(pending[0].Delivery.Attempts, 1);
  EXPECT_EQ(pending[0].Delivery.NextAttempt, "2030-01-02T03:04:05.000Z");
  EXPECT_EQ(pending[1].Delivery.Attempts, 0);
  EXPECT_EQ(pending[1].Delivery.Answer, "");
}

// A live station sends its own reports alone, so that stations sharing a server never send
// one report twice; the listing shows every station's, newest job first, paged by job.
TEST_P(BothBackends, AStationSeesOnlyItsOwnPendingReportsAndTheListingShowsEveryStations) {
  std::map<std::string, std::vector<int64_t>> jobs;
  int serial = 0;
  for (const std::string station : {"east", "west", "east"}) {
    auto& record = As(station);
    record.ReportTo("mes");
    jobs[station].push_back(RunWriteJob(record, Values("SN" + std::to_string(++serial)), JobResult::Pass));
  }
  for (const std::string station : {"west", "east"}) {
    std::vector<PendingReport> pending;
    ASSERT_TRUE(Took(As(station).ListPendingReports("mes", 10), pending));
    EXPECT_EQ(JobsOf(pending), jobs[station]) << station;
    ReportBacklog backlog;
    ASSERT_TRUE(Took(As(station).CountReports("mes"), backlog));
    EXPECT_EQ(backlog.Pending, static_cast<int64_t>(jobs[station].size())) << station;
  }
  auto& record = As("east");
  const int64_t east1 = jobs["east"][0], west = jobs["west"][0], east2 = jobs["east"][1];
  ASSERT_TRUE(Ok(record.MarkReport(east1, "mes", DeliveryState::Delivered, "ok", "")));
  const std::string e1 = std::to_string(east1), w = std::to_string(west), e2 = std::to_string(east2);
  // The query's parts rather than a ReportQuery: GCC 12 at -O2 takes an optional string in a
  // table of aggregates for uninitialised.
  struct Case {
    const char* Name;
    std::optional<DeliveryState> State;
    const char* Station;  // null: every station
    int Limit;
    int64_t BeforeJob;
    std::vector<std::string> Lines;
  };
  const Case cases[] = {
      {"all",
       std::nullopt,
       nullptr,
       50,
       0,
       {e2 + " east mes pending", w + " west mes pending", e1 + " east mes delivered"}},
      {"a page", std::nullopt, nullptr, 2, 0, {e2 + " east mes pending", w + " west mes pending"}},
      {"the next page", std::nullopt, nullptr, 2, west, {e1 + " east mes delivered"}},
      {"pending", DeliveryState::Pending, nullptr, 50, 0, {e2 + " east mes pending", w + " west mes pending"}},
      {"east's", std::nullopt, "east", 50, 0, {e2 + " east mes pending", e1 + " east mes delivered"}},
      {"east's delivered", DeliveryState::Delivered, "east", 50, 0, {e1 + " east mes delivered"}},
      {"none", DeliveryState::Failed, nullptr, 50, 0, {}},
      {"no page", std::nullopt, nullptr, 0, 0, {}},
  };
  EXPECT_EQ(ReportQuery().Limit, 50) << "\"all\" asks what a default query asks";
  for (const auto& c : cases) {
    ReportQuery query;
    query.State = c.State;
    if (c.Station) query.Station = c.Station;
    query.Limit = c.Limit;
    query.BeforeJob = c.BeforeJob;
    std::vector<ReportDelivery> reports;
    ASSERT_TRUE(Took(record.ListReports(query), reports)) << c.Name;
    EXPECT_EQ(ReportLines(reports), c.Lines) << c.Name;
  }
}

// One read gives the reports of the jobs asked for, whoever's, by job (the record window's
// page); a job without a report adds none, and more jobs than a page are refused.
TEST_P(BothBackends, ReportsOfJobsReadsTheReportsOfTheJobsAskedForAtOnce) {
  // A file's record serves one station at a time: each As may close the one before.
  As("east").ReportTo("mes");
  const int64_t reported = RunWriteJob(As("east"), Values("SN1"), JobResult::Pass);
  ASSERT_TRUE(Ok(As("east").MarkReport(reported, "mes", DeliveryState::Delivered, "ok", "")));
  As("west").ReportTo("mes");
  const int64_t westJob = RunWriteJob(As("west"), Values("SN2"), JobResult::Fail);
  auto& east = As("east");
  east.ReportTo(std::nullopt);
  const int64_t unreported = RunWriteJob(east, Values("SN3"), JobResult::Pass);

  std::vector<ReportDelivery> reports;
  ASSERT_TRUE(Took(east.ReportsOfJobs({westJob, unreported, reported, westJob + 100}), reports));
  EXPECT_EQ(ReportLines(reports), (std::vector<std::string>{std::to_string(reported) + " east mes delivered",
                                                            std::to_string(westJob) + " west mes pending"}));
  ASSERT_TRUE(Took(east.ReportsOfJobs({}), reports));
  EXPECT_TRUE(reports.empty());
  // A whole page of jobs in one statement; one more is refused.
  std::vector<int64_t> page(JobQuery::kMaxPage, westJob);
  ASSERT_TRUE(Took(east.ReportsOfJobs(page), reports));
  EXPECT_EQ(reports.size(), 1u);
  page.push_back(reported);
  const auto refused = east.ReportsOfJobs(page);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Kind, ErrorKind::Refused);
}

// A write job's calls in order, stopping at the first the record refuses (as a job does:
// it must not go on), then a restart. A failure planted at each step shows what the record
// holds afterwards: nothing half-stored, and whatever may be on a device stays issued.
TEST_P(BothBackends, AFailureAtEachStepLeavesNothingHalfStoredAndNothingReissued) {
  struct Case {
    const char* Step;
    const char* Table;
    const char* Event;  // of the planted trigger, on Table
    const char* When;   // the trigger's condition, or none
    int FailingCall;    // 0 BeginWriteJob, 1 MarkWritten, 2 FinishJob
    int64_t JobsAfter;
    bool IssuedAfter;        // the Wi-Fi MAC, after the restart
    const char* StateAfter;  // of the Wi-Fi MAC
  };
  const Case cases[] = {
      {"job row", "jobs", "BEFORE INSERT", "", 0, 0, false, ""},
      {"a value row", "job_values", "BEFORE INSERT", "NEW.item = 'bt_mac'", 0, 0, false, ""},
      {"written mark", "job_values", "BEFORE UPDATE OF state", "NEW.item = 'bt_mac'", 1, 1, true, "written"},
      {"result", "jobs", "BEFORE UPDATE OF result", "", 2, 1, true, "written"},
  };
  As("station-1");  // the record's tables, before a trigger goes on them
  if (OnServer()) {
    Exec("CREATE FUNCTION planted() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION 'disk gone'; END$$");
  }
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Step);
    const std::string on = std::string(c.Event) + " ON " + c.Table;
    const std::string when =
        *c.When ? std::string(" WHEN ") + (OnServer() ? "(" : "") + c.When + (OnServer() ? ")" : "") : std::string();
    Exec(OnServer() ? "CREATE TRIGGER planted " + on + " FOR EACH ROW" + when + " EXECUTE FUNCTION planted()"
                    : "CREATE TRIGGER planted " + on + when + " BEGIN SELECT RAISE(ABORT, 'disk gone'); END");
    const int64_t jobsBefore = std::stoll(Text("SELECT count(*) FROM jobs"));
    const std::string wifi = "00112233445" + std::to_string(++serial);
    {
      CProductionRecord& record = As("station-1");
      const auto values = Values("SN000" + std::to_string(serial), wifi, "0A000000000" + std::to_string(serial));
      int64_t job = 0;
      const testing::AssertionResult begun = Took(record.BeginWriteJob(values), job);
      testing::AssertionResult written = begun;
      for (ItemId item : {ItemId::DS, ItemId::WM, ItemId::BM}) {
        if (written) written = Ok(record.MarkWritten(job, item));
      }
      const testing::AssertionResult finished =
          written ? Ok(record.FinishJob(job, JobResult::Pass, 10, "")) : testing::AssertionFailure();
      const int failingCall = !begun ? 0 : !written ? 1 : !finished ? 2 : 3;
      EXPECT_EQ(failingCall, c.FailingCall);
      const std::string failure = !begun ? begun.message() : !written ? written.message() : finished.message();
      EXPECT_THAT(failure, HasSubstr("disk gone"));
      if (!OnServer()) {
        EXPECT_THAT(failure, HasSubstr(location_));
      }
      if (!begun) {
        EXPECT_EQ(job, 0);
      }
    }
    Exec(OnServer() ? "DROP TRIGGER planted ON " + std::string(c.Table) : std::string("DROP TRIGGER planted"));
    CProductionRecord& record = Restart();
    EXPECT_EQ(std::stoll(Text("SELECT count(*) FROM jobs")) - jobsBefore, c.JobsAfter);
    EXPECT_EQ(Text("SELECT count(*) FROM job_values WHERE value = '" + wifi + "'"), c.JobsAfter ? "1" : "0");
    EXPECT_EQ(Text("SELECT state FROM job_values WHERE value = '" + wifi + "'"), c.StateAfter);
    const auto holder = Issued(record, ItemId::WM, wifi);
    EXPECT_EQ(holder.has_value(), c.IssuedAfter);
    if (holder) {
      EXPECT_FALSE(holder->Passed());
    }
  }
}

// A job's report is stored in the transaction of its result: a fault that fails the result
// leaves neither, the job becomes interrupted at the recovery, and its completion reports it
// once.
TEST_P(BothBackends, AReportIsCommittedWithItsJobsResultOrNotAtAll) {
  const std::map<Backend, std::string> plantedSql = {
      {Backend::File, "CREATE TRIGGER planted BEFORE INSERT ON reports BEGIN SELECT RAISE(ABORT, 'disk gone'); END"},
      {Backend::Server,
       "CREATE FUNCTION planted() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION 'disk gone'; END$$; "
       "CREATE TRIGGER planted BEFORE INSERT ON reports FOR EACH ROW EXECUTE FUNCTION planted()"},
  };
  auto record = Open();
  record->ReportTo("mes");
  const int64_t job = StartWriteJob(*record, Values("SN1", "001122334401"));
  Exec(plantedSql.at(OnServer() ? Backend::Server : Backend::File));
  const auto finished = record->FinishJob(job, JobResult::Pass, 10, "");
  EXPECT_THAT(FailureOf(finished), HasSubstr("disk gone"));
  Exec(OnServer() ? "DROP TRIGGER planted ON reports" : "DROP TRIGGER planted");

  std::vector<JobRow> marked;
  ASSERT_TRUE(Took(record->MarkInterruptedJobs(), marked));
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].Id, job);
  std::vector<ReportDelivery> reports;
  ASSERT_TRUE(Took(record->ReportsOf(job), reports));
  EXPECT_TRUE(reports.empty());
  ASSERT_TRUE(Ok(record->CompleteRecovered(job)));
  ASSERT_TRUE(Took(record->ReportsOf(job), reports));
  EXPECT_EQ(ReportLines(reports), (std::vector<std::string>{std::to_string(job) + " station-1 mes pending"}));
}

// A label reprints only once it printed, as often as asked, and never goes back to any
// state the label sender moves; a refusal leaves the label as it was.
TEST_P(BothBackends, OnlyALabelThatPrintedCanBeReprinted) {
  auto record = Open();
  record->PrintLabels(true);
  std::vector<int64_t> jobs, labels;
  for (const char* sn : {"SN1", "SN2", "SN3"}) {
    jobs.push_back(RunWriteJob(*record, Values(sn), JobResult::Pass));
    std::optional<LabelStatus> label;
    ASSERT_TRUE(Took(record->LabelOf(jobs.back()), label));
    ASSERT_TRUE(label);
    labels.push_back(label->Id);
  }
  const int64_t pending = labels[0], printed = labels[1], failed = labels[2];
  ASSERT_TRUE(Ok(record->MarkLabel(printed, LabelState::Printed, "")));
  ASSERT_TRUE(Ok(record->MarkLabel(failed, LabelState::Failed, "no {imei}")));

  struct Move {
    int64_t Label;
    LabelState To;
    bool Taken;
  };
  const Move kMoves[] = {
      {pending, LabelState::Reprinted, false}, {failed, LabelState::Reprinted, false},
      {printed, LabelState::Reprinted, true},  {printed, LabelState::Reprinted, true},
      {printed, LabelState::Printed, false},   {printed, LabelState::Pending, false},
  };
  for (const Move& move : kMoves) {
    const auto marked = record->MarkLabel(move.Label, move.To, "reprinted 2 copies");
    EXPECT_EQ(static_cast<bool>(marked), move.Taken) << move.Label << " to " << LabelStateName(move.To);
    if (!move.Taken) {
      EXPECT_EQ(KindOf(marked), ErrorKind::Refused);
    }
  }
  std::vector<PendingLabel> stillPending;
  ASSERT_TRUE(Took(record->ListPendingLabels(10), stillPending));
  ASSERT_EQ(stillPending.size(), 1u);
  EXPECT_EQ(stillPending[0].Label.Id, pending);
  std::optional<LabelStatus> label;
  ASSERT_TRUE(Took(record->LabelOf(jobs[1]), label));
  EXPECT_EQ(label->State, LabelState::Reprinted);
  EXPECT_EQ(label->Detail, "reprinted 2 copies");
  EXPECT_EQ(label->Attempts, 0);
  ASSERT_TRUE(Took(record->LabelOf(jobs[2]), label));
  EXPECT_EQ(label->State, LabelState::Failed);
}

// Whatever a caller does, the record itself never lets two holding jobs have one value:
// a second job is refused unless it writes the value again on purpose (a rewrite or a
// rework), and even then never over a job that is still running.
TEST_P(BothBackends, TheRecordRefusesASecondHolderOfAValue) {
  enum class Holder { Passed, Interrupted, Running, Failed, Retired };
  struct Case {
    const char* Name;
    Holder Held;
    ValueNote Note;
    bool Begins;
  };
  const Case cases[] = {
      {"passed, new", Holder::Passed, ValueNote::None, false},
      {"passed, rework", Holder::Passed, ValueNote::Rework, true},
      {"interrupted, new", Holder::Interrupted, ValueNote::None, false},
      {"interrupted, rewrite", Holder::Interrupted, ValueNote::Rewrite, true},
      {"running, new", Holder::Running, ValueNote::None, false},
      {"running, rework", Holder::Running, ValueNote::Rework, false},
      {"failed, new", Holder::Failed, ValueNote::None, true},
      {"retired, new", Holder::Retired, ValueNote::None, false},
      {"retired, rework", Holder::Retired, ValueNote::Rework, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string sn = "SN-" + std::to_string(++n);
    CProductionRecord& station = As("station-1");
    int64_t first = 0;
    switch (c.Held) {
      case Holder::Passed: first = RunWriteJob(station, Values(sn), JobResult::Pass); break;
      case Holder::Failed: first = RunWriteJob(station, Values(sn), JobResult::Fail); break;
      case Holder::Running:
      case Holder::Interrupted: first = StartWriteJob(station, Values(sn)); break;
      case Holder::Retired:
        first = StartWriteJob(station, Values(sn));
        ASSERT_TRUE(Ok(station.FinishJob(first, JobResult::Fail, 1, "", ItemInfoOf(ItemId::DS).Bit)));
        break;
    }
    if (c.Held == Holder::Interrupted) {
      std::vector<JobRow> marked;
      ASSERT_TRUE(Took(station.MarkInterruptedJobs(), marked));
    }
    // The second job comes from another station where stations share the record.
    CProductionRecord& other = As(OnServer() ? "station-2" : "station-1");
    auto values = Values(sn);
    values[0].Note = c.Note;
    const auto begun = other.BeginWriteJob(values);
    ASSERT_EQ(static_cast<bool>(begun), c.Begins) << FailureOf(begun);
    if (!c.Begins) {
      EXPECT_THAT(FailureOf(begun), HasSubstr("is issued to job " + std::to_string(first)));
      EXPECT_EQ(begun.error().Kind, ErrorKind::Conflict);
      const auto holder = Issued(other, ItemId::DS, sn);
      ASSERT_TRUE(holder);
      EXPECT_EQ(holder->Job, first);
      continue;
    }
    const int64_t second = *begun;
    ASSERT_TRUE(Ok(other.FinishJob(second, JobResult::Pass, 1, "")));
    const auto holder = Issued(other, ItemId::DS, sn);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->Job, second);
    EXPECT_TRUE(holder->Passed());
    if (c.Held == Holder::Running) {
      ASSERT_TRUE(Ok(station.FinishJob(first, JobResult::Aborted, 1, "")));
    }
  }
  // Nothing of a refused job was stored.
  RecordSummary summary;
  ASSERT_TRUE(Took(As("station-1").ReadSummary(), summary));
  EXPECT_EQ(summary.WriteJobs, 9 + 4);
}

// A failed or stopped job gives its values up to be offered again, except what it wrote on
// purpose, what it resumed after an interruption, and what the station retires.
TEST_P(BothBackends, AFailedJobGivesUpOnlyTheValuesNobodyMayHold) {
  CProductionRecord& record = As("station-1");
  auto values = Values("SN-A", "0A0000000001", "0C0000000001");
  values[2].Note = ValueNote::Rework;
  const int64_t job = StartWriteJob(record, values);
  ASSERT_TRUE(Ok(record.FinishJob(job, JobResult::Fail, 1, "Write BT MAC failed.", ItemInfoOf(ItemId::WM).Bit)));
  EXPECT_FALSE(Issued(record, ItemId::DS, "SN-A"));
  EXPECT_TRUE(Issued(record, ItemId::WM, "0A0000000001"));
  EXPECT_TRUE(Issued(record, ItemId::BM, "0C0000000001"));
  // A stopped job keeps nothing by itself; a resumed one keeps everything.
  RunWriteJob(record, Values("SN-B"), JobResult::Aborted);
  EXPECT_FALSE(Issued(record, ItemId::DS, "SN-B"));
  const int64_t resumed = StartWriteJob(record, Values("SN-C"));
  std::vector<JobRow> marked;
  ASSERT_TRUE(Took(record.MarkInterruptedJobs(), marked));
  ASSERT_TRUE(Ok(record.ResumeInterrupted(resumed)));
  ASSERT_TRUE(Ok(record.FinishJob(resumed, JobResult::Fail, 1, "")));
  EXPECT_TRUE(Issued(record, ItemId::DS, "SN-C"));
  // What a failed job gave up can be issued again.
  RunWriteJob(record, Values("SN-A"), JobResult::Pass);
}

TEST_P(BothBackends, CountersArePerStationFromTheLastResetAndSummedForTheLine) {
  RunWriteJob(As("station-1"), Values("SN1"), JobResult::Pass);
  RunWriteJob(As("station-1"), Values("SN2"), JobResult::Fail);
  RunWriteJob(As("station-2"), Values("SN3"), JobResult::Pass);
  int64_t read = 0;
  ASSERT_TRUE(Took(As("station-2").BeginReadJob(), read));
  ASSERT_TRUE(Ok(As("station-2").FinishJob(read, JobResult::Pass, 1, "")));
  auto mine = Count(As("station-1"), CounterScope::Station);
  EXPECT_EQ(mine.Passed, 1);
  EXPECT_EQ(mine.Failed, 1);
  EXPECT_EQ(mine.Total, 2);
  auto line = Count(As("station-1"), CounterScope::AllStations);
  EXPECT_EQ(line.Passed, 2);
  EXPECT_EQ(line.Total, 3);
  ASSERT_TRUE(Ok(As("station-1").ResetCounters()));
  // The line's sum holds each station's jobs since that station's own last reset.
  line = Count(As("station-2"), CounterScope::AllStations);
  EXPECT_EQ(line.Passed, 1);
  EXPECT_EQ(line.Total, 1);
  RunWriteJob(As("station-1"), Values("SN4"), JobResult::Aborted);
  mine = Count(As("station-1"), CounterScope::Station);
  EXPECT_EQ(mine.Passed, 0);
  EXPECT_EQ(mine.Total, 1);
  EXPECT_EQ(Count(As("station-2"), CounterScope::Station).Total, 1);
}

TEST_P(BothBackends, JobsArePagedByKeyAndFilteredByTime) {
  auto record = Open();
  std::vector<int64_t> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(RunWriteJob(*record, Values("SN" + std::to_string(i)), JobResult::Pass));
  std::vector<int64_t> seen;
  JobQuery query;
  query.Limit = 2;
  query.OldestFirst = true;
  query.From = "2000-01-01T00:00:00.000Z";
  query.Before = "2999-01-01T00:00:00.000Z";
  ASSERT_TRUE(Ok(record->ForEachJob(query, [&](const JobRow& row) {
    seen.push_back(row.Id);
    return true;
  })));
  EXPECT_EQ(seen, ids);
  std::vector<JobRow> rows;
  query = {};
  query.Limit = 2;
  query.After = ids[3];
  ASSERT_TRUE(Took(record->ListJobs(query), rows));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Id, ids[2]);
  EXPECT_EQ(rows[0].Values[ItemIndex(ItemId::DS)]->Value, "SN2");
  query.Before = "2000-01-01";
  ASSERT_TRUE(Took(record->ListJobs(query), rows));
  EXPECT_TRUE(rows.empty());
}

// A page is counted in jobs, whatever values each holds, and every job comes with its own
// values and none of another's: read jobs without values, and write jobs with one or several,
// read from either end.
TEST_P(BothBackends, APageHoldsWholeJobsEachWithItsOwnValues) {
  CProductionRecord& record = As("station-1");
  int64_t firstRead = 0, secondRead = 0;
  ASSERT_TRUE(Took(record.BeginReadJob(), firstRead));
  const int64_t three = RunWriteJob(record, Values("SN1", "001122334455", "001122334466"), JobResult::Pass);
  ASSERT_TRUE(Took(record.BeginReadJob(), secondRead));
  const int64_t one = RunWriteJob(record, Values("SN2"), JobResult::Fail);
  const std::map<int64_t, std::string> values = {
      {firstRead, ""}, {three, "sn=SN1 wifi_mac=001122334455 bt_mac=001122334466"}, {secondRead, ""}, {one, "sn=SN2"}};
  const auto shown = [](const JobRow& row) {
    std::string text;
    for (const auto& value : row.Values) {
      if (value) text += (text.empty() ? "" : " ") + std::string(ItemKey(value->Item)) + "=" + value->Value;
    }
    return text;
  };
  struct Case {
    bool OldestFirst;
    int64_t After;
    int Limit;
    std::vector<int64_t> Jobs;
  };
  const Case cases[] = {
      {false, 0, 10, {one, secondRead, three, firstRead}},
      {false, 0, 3, {one, secondRead, three}},
      {true, 0, 2, {firstRead, three}},
      {true, firstRead, 2, {three, secondRead}},
      {false, secondRead, 1, {three}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.OldestFirst ? "oldest" : "newest") + " first after " + std::to_string(c.After));
    JobQuery query;
    query.OldestFirst = c.OldestFirst;
    query.After = c.After;
    query.Limit = c.Limit;
    std::vector<JobRow> rows;
    ASSERT_TRUE(Took(record.ListJobs(query), rows));
    std::vector<int64_t> ids;
    for (const JobRow& row : rows) {
      ids.push_back(row.Id);
      EXPECT_EQ(shown(row), values.at(row.Id)) << "job " << row.Id;
    }
    EXPECT_EQ(ids, c.Jobs);
  }
}

// Who was signed in travels with the job into every way of reading it back, interrupted
// jobs included; a job begun with nobody signed in names nobody.
TEST_P(BothBackends, EveryJobKeepsWhoWasSignedInWhenItBegan) {
  const std::map<int64_t, std::string> who = [&] {
    CProductionRecord& record = As("station-1");
    int64_t written = 0, read = 0, nobody = 0, running = 0;
    EXPECT_TRUE(Took(record.BeginWriteJob(Values("SN-OP1"), "Zoë 7"), written));
    EXPECT_TRUE(Ok(record.FinishJob(written, JobResult::Pass, 10, "")));
    EXPECT_TRUE(Took(record.BeginReadJob("badge-42"), read));
    EXPECT_TRUE(Took(record.BeginWriteJob(Values("SN-OP2")), nobody));
    EXPECT_TRUE(Took(record.BeginWriteJob(Values("SN-OP3"), "night shift"), running));
    return std::map<int64_t, std::string>{
        {written, "Zoë 7"}, {read, "badge-42"}, {nobody, ""}, {running, "night shift"}};
  }();
  stations_.clear();  // the jobs still running die with their station
  CProductionRecord& record = As("station-1");
  std::vector<JobRow> interrupted;
  ASSERT_TRUE(Took(record.MarkInterruptedJobs(), interrupted));
  ASSERT_EQ(interrupted.size(), 3u);
  for (const JobRow& row : interrupted) EXPECT_EQ(row.Operator, who.at(row.Id)) << "interrupted job " << row.Id;
  std::vector<JobRow> listed;
  ASSERT_TRUE(Took(record.ListJobs(JobQuery{}), listed));
  ASSERT_EQ(listed.size(), who.size());
  for (const JobRow& row : listed) EXPECT_EQ(row.Operator, who.at(row.Id)) << "job " << row.Id;
  std::vector<JobRow> found;
  ASSERT_TRUE(Took(record.SearchJobs("SN-OP1", 10), found));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Operator, "Zoë 7");
}

// A station's page is full of its own jobs however many of the line's lie between them.
TEST_P(BothBackends, JobsAreFilteredByStationAcrossPages) {
  std::vector<int64_t> eastJobs;
  for (int i = 0; i < 4; ++i) {
    eastJobs.push_back(RunWriteJob(As("east"), Values("E" + std::to_string(i)), JobResult::Pass));
    for (int j = 0; j < 3; ++j) RunWriteJob(As("west"), Values("W" + std::to_string(i * 3 + j)), JobResult::Fail);
  }
  CProductionRecord& west = As("west");
  struct Case {
    const char* Station;
    bool OldestFirst;
    int64_t After;
    std::vector<int64_t> Jobs;
  };
  const Case cases[] = {
      {"east", false, 0, {eastJobs[3], eastJobs[2]}},
      {"east", false, eastJobs[2], {eastJobs[1], eastJobs[0]}},
      {"east", true, eastJobs[0], {eastJobs[1], eastJobs[2]}},
      {"east", true, eastJobs[2], {eastJobs[3]}},
      {"north", false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Station) + " after " + std::to_string(c.After));
    JobQuery query;
    query.Limit = 2;
    query.OldestFirst = c.OldestFirst;
    query.After = c.After;
    query.Station = c.Station;
    std::vector<JobRow> rows;
    ASSERT_TRUE(Took(west.ListJobs(query), rows));
    std::vector<int64_t> ids;
    for (const JobRow& row : rows) {
      EXPECT_EQ(row.Station, c.Station);
      ids.push_back(row.Id);
    }
    EXPECT_EQ(ids, c.Jobs);
  }
  JobQuery westOnly;
  westOnly.Station = "west";
  westOnly.Limit = JobQuery::kMaxPage;
  std::vector<JobRow> rows;
  ASSERT_TRUE(Took(As("east").ListJobs(westOnly), rows));
  EXPECT_EQ(rows.size(), 12u);
}

// Values an operator types reach the record as typed, whatever characters they hold (white
// space and control characters make no value), and a second job with one of them is refused.
TEST_P(BothBackends, ValuesAreStoredAsTypedWhateverTheirCharacters) {
  const std::string serials[] = {"a\"b", "back\\slash\\", "comma,brace{}", "\"{NULL}\"",
                                 "NULL", "'quote'",       "\u4e2d\u6587"};
  for (const std::string& serial : serials) {
    const int64_t job = StartWriteJob(As("station-1"), Values(serial));
    JobQuery newest;
    newest.Limit = 1;
    std::vector<JobRow> rows;
    ASSERT_TRUE(Took(As("station-1").ListJobs(newest), rows));
    ASSERT_EQ(rows.size(), 1u) << serial;
    EXPECT_EQ(rows[0].Id, job);
    ASSERT_TRUE(rows[0].Values[ItemIndex(ItemId::DS)]) << serial;
    EXPECT_EQ(rows[0].Values[ItemIndex(ItemId::DS)]->Value, serial);
    const auto holder = Issued(As("station-1"), ItemId::DS, serial);
    ASSERT_TRUE(holder) << serial;
    EXPECT_EQ(holder->Job, job);
    int64_t second = 0;
    EXPECT_FALSE(Took(As("station-1").BeginWriteJob(Values(serial)), second)) << serial;
  }
}

// A line's station has a pool but may not set its ranges: its engineer does.
TEST_P(BothBackends, ARecordOnAFileHasNoPoolAndAServerHasOne) {
  auto record = Open();
  EXPECT_EQ(record->HasPool(), OnServer());
  const auto set = record->SetPoolRange(ItemId::WM, kWifiStart, kWifiEnd);
  EXPECT_EQ(static_cast<bool>(set), GetParam() == Backend::Server) << FailureOf(set);
  if (GetParam() == Backend::LineServer) {
    EXPECT_EQ(KindOf(set), ErrorKind::ReadOnly);
    EXPECT_THAT(FailureOf(set), HasSubstr("permission denied"));
  }
  if (!OnServer()) {
    EXPECT_EQ(KindOf(set), ErrorKind::Refused);
    EXPECT_THAT(FailureOf(set), HasSubstr("shared ranges need a production record on a PostgreSQL server"));
    EXPECT_EQ(KindOf(record->TakeFromPool({ItemId::WM})), ErrorKind::Refused);
    EXPECT_EQ(KindOf(record->ReadPool()), ErrorKind::Refused);
    EXPECT_TRUE(Ok(record->ReturnHeldValues())) << "a file record holds nothing to give back";
  }
}

// A failed call names its kind of failure, the same on both backends, so that a caller can
// tell a refusal from a record it cannot use.
TEST_P(BothBackends, AFailedWriteSaysWhatKindOfFailureItWas) {
  CProductionRecord& record = As("station-1");
  const int64_t running = StartWriteJob(record, Values("SN1"));
  const int64_t passed = RunWriteJob(record, Values("SN2"), JobResult::Pass);
  auto reader = OpenProductionRecord(location_, "reader", OpenMode::ReadOnly);
  ASSERT_TRUE(reader.Record) << reader.Error;
  const struct {
    const char* Name;
    std::function<std::optional<ErrorKind>()> Call;
    ErrorKind Kind;
  } cases[] = {
      {"a value issued to a running job", [&] { return KindOf(record.BeginWriteJob(Values("SN1"))); },
       ErrorKind::Conflict},
      {"a malformed MAC", [&] { return KindOf(record.BeginWriteJob(Values("SN3", "00112233445G"))); },
       ErrorKind::Refused},
      {"a job that has its result", [&] { return KindOf(record.FinishJob(passed, JobResult::Fail, 1, "")); },
       ErrorKind::Refused},
      {"an item the job does not hold", [&] { return KindOf(record.MarkWritten(running, ItemId::IM)); },
       ErrorKind::Refused},
      {"a job that was not interrupted", [&] { return KindOf(record.ResumeInterrupted(passed)); }, ErrorKind::Refused},
      {"a record open for reading", [&] { return KindOf(reader.Record->BeginReadJob()); }, ErrorKind::ReadOnly},
      // Last: the record is broken from here on.
      {"a table gone",
       [&] {
         Exec("DROP TABLE counters");
         return KindOf(record.ResetCounters());
       },
       ErrorKind::Damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Call(), c.Kind);
  }
}

// Browsing fails as writing does: a record that answers but does not read as a production
// record is damaged, and the message says what could not be read.
TEST_P(BothBackends, AFailedBrowsingCallSaysWhatKindOfFailureItWas) {
  CProductionRecord& record = As("station-1");
  RunWriteJob(record, Values("SN1"), JobResult::Pass);
  Exec("ALTER TABLE jobs RENAME TO jobs_kept");
  for (const BrowsingCall& call : BrowsingCalls(record)) {
    SCOPED_TRACE(call.Name);
    const CallFailure failure = call.Call();
    EXPECT_EQ(failure.Kind, ErrorKind::Damaged);
    EXPECT_THAT(failure.Message, HasSubstr(call.Says));
  }
}

// --- Jobs, recovery and counters ----------------------------------------------------------

TEST_P(BothBackends, AWriteJobsValuesMustBeStorableOrNothingIsStored) {
  CProductionRecord& record = As("station-1");
  const std::vector<std::vector<NewValue>> refused = {
      Values("SN1", "not a mac"),
      {{ItemId::DS, "SN1", ItemSource::Auto}, {ItemId::DS, "SN2", ItemSource::Auto}},
      Values("", "", "0A00000000"),
      {{ItemId::IM, "", ItemSource::Input}},
  };
  for (const auto& values : refused) {
    EXPECT_FALSE(FailureOf(record.BeginWriteJob(values)).empty());
  }
  RecordSummary summary;
  ASSERT_TRUE(Took(record.ReadSummary(), summary));
  EXPECT_EQ(summary.Jobs, 0);
  EXPECT_FALSE(Issued(record, ItemId::DS, "SN1"));
}

TEST_P(BothBackends, JobsWithoutAResultAreMarkedInterruptedOnceAtTheNextStart) {
  int64_t writeJob = 0, readJob = 0, passed = 0;
  {
    CProductionRecord& record = As("station-1");
    passed = RunWriteJob(record, Values("SN1"), JobResult::Pass);
    writeJob = StartWriteJob(record, Values("SN2", "00-11-22-33-44-5b"));
    EXPECT_TRUE(Took(record.BeginReadJob(), readJob));
  }
  std::vector<JobRow> interrupted;
  CProductionRecord& record = Restart("station-1", &interrupted);
  ASSERT_EQ(interrupted.size(), 2u);
  EXPECT_EQ(interrupted[0].Id, writeJob);
  EXPECT_EQ(interrupted[0].Result, JobResult::Interrupted);
  ASSERT_TRUE(interrupted[0].Values[ItemIndex(ItemId::WM)]);
  EXPECT_EQ(interrupted[0].Values[ItemIndex(ItemId::WM)]->Value, "00112233445B");
  EXPECT_EQ(interrupted[1].Id, readJob);
  EXPECT_EQ(interrupted[1].Kind, JobKind::Read);
  EXPECT_EQ(Job(record, passed).Result, JobResult::Pass);
  // Read jobs are not counted.
  ExpectCounters(record, 1, 0, 2);

  Restart("station-1", &interrupted);
  EXPECT_TRUE(interrupted.empty());
}

TEST_P(BothBackends, AValueIsIssuedWhileAPassedInterruptedOrRunningJobHoldsIt) {
  StartWriteJob(As("station-1"), Values("SN-interrupted", "000000000001"));
  CProductionRecord& record = Restart();
  RunWriteJob(record, Values("SN-pass", "000000000002"), JobResult::Pass);
  RunWriteJob(record, Values("SN-fail", "000000000003"), JobResult::Fail);
  RunWriteJob(record, Values("SN-aborted", "000000000004"), JobResult::Aborted);
  StartWriteJob(record, Values("SN-running", "000000000005"));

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
    const auto bySn = Issued(record, ItemId::DS, c.Sn);
    const auto byMac = Issued(record, ItemId::WM, c.Mac);
    EXPECT_EQ(bySn.has_value(), c.Issued);
    EXPECT_EQ(byMac.has_value(), c.Issued);
    if (bySn) {
      EXPECT_EQ(bySn->Passed(), c.Passed);
      EXPECT_EQ(bySn->Station, "station-1");
      EXPECT_EQ(bySn->Started.size(), 24u);
    }
  }
  // Items are separate: a serial number that equals a MAC's text is not that MAC.
  EXPECT_FALSE(Issued(record, ItemId::DS, "000000000002"));
  // Case matters for serial numbers.
  EXPECT_FALSE(Issued(record, ItemId::DS, "sn-pass"));
}

// A device left attached across a crash: the job it was written by is interrupted.
class Recovery : public BothBackends {
 protected:
  void SetUp() override {
    BothBackends::SetUp();
    if (HasFatalFailure()) return;
    job = StartWriteJob(As("station-1"), Values("SN0042", "00112233445A", "0A0000000001"));
    record = &Restart();
  }

  std::optional<RecoveryMatch> Match(const DeviceValues& device) {
    std::optional<RecoveryMatch> match;
    EXPECT_TRUE(Took(record->FindInterruptedMatch(device), match));
    return match;
  }

  int64_t job = 0;
  CProductionRecord* record = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Backend, Recovery, ::testing::Values(Backend::File, Backend::Server, Backend::LineServer),
                         BackendName);

TEST_P(Recovery, TheDevicesValuesAreComparedInTheirNormalForm) {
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

TEST_P(Recovery, ACompleteMatchWinsOverAPartialOne) {
  // Two more interrupted jobs: one of three values, one of a LAN MAC alone. The device holds
  // two of the first's, one of the fixture job's and the whole of the second.
  const int64_t partial = StartWriteJob(*record, Values("SN0099", "00112233445C", "0A0000000009"));
  const int64_t whole = StartWriteJob(*record, {{ItemId::LM, "0C0000000001", ItemSource::Auto, ValueNote::None}});
  record = &Restart();
  const auto match = Match({"SN0099", "00112233445C", "0A0000000001", "0C0000000001", std::nullopt});
  ASSERT_TRUE(match);
  EXPECT_EQ(match->Job, whole);
  EXPECT_TRUE(match->Complete);
  const auto best = Match({"SN0099", "00112233445C", "0A0000000001", std::nullopt, std::nullopt});
  ASSERT_TRUE(best);
  EXPECT_EQ(best->Job, partial);  // two held beat one
  EXPECT_FALSE(best->Complete);
}

TEST_P(Recovery, ACompletedJobPassesAsRecoveredAndIsCountedOnce) {
  ExpectCounters(*record, 0, 0, 1);
  ASSERT_TRUE(Ok(record->CompleteRecovered(job)));
  const JobRow row = Job(*record, job);
  EXPECT_EQ(row.Result, JobResult::Pass);
  EXPECT_TRUE(row.Recovered);
  EXPECT_EQ(row.Values[ItemIndex(ItemId::BM)]->State, ValueState::Written);
  const auto holder = Issued(*record, ItemId::DS, "SN0042");
  ASSERT_TRUE(holder);
  EXPECT_TRUE(holder->Passed());
  ExpectCounters(*record, 1, 0, 1);
  EXPECT_FALSE(Match({"SN0042", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  // Only an interrupted write job can be completed.
  EXPECT_THAT(FailureOf(record->CompleteRecovered(job)), HasSubstr("not an interrupted write job"));
}

TEST_P(Recovery, AResumedJobKeepsItsValuesReservedThroughAnotherCrash) {
  ASSERT_TRUE(Ok(record->ResumeInterrupted(job)));
  EXPECT_FALSE(Job(*record, job).Result);
  EXPECT_TRUE(Ok(record->MarkWritten(job, ItemId::WM)));

  std::vector<JobRow> interrupted;
  record = &Restart("station-1", &interrupted);
  ASSERT_EQ(interrupted.size(), 1u);
  EXPECT_EQ(interrupted[0].Id, job);
  EXPECT_TRUE(Issued(*record, ItemId::BM, "0A0000000001"));
  ExpectCounters(*record, 0, 0, 1);

  ASSERT_TRUE(Ok(record->ResumeInterrupted(job)));
  ASSERT_TRUE(Ok(record->FinishJob(job, JobResult::Pass, 900, "")));
  EXPECT_TRUE(Job(*record, job).Recovered);
  ExpectCounters(*record, 1, 0, 1);
}

TEST_P(BothBackends, CountersSurviveARestartAndCountFromTheLastReset) {
  int64_t runningAtReset = 0;
  {
    CProductionRecord& record = As("station-1");
    RunWriteJob(record, Values("SN1"), JobResult::Pass);
    RunWriteJob(record, Values("SN2"), JobResult::Fail);
    RunWriteJob(record, Values("SN3"), JobResult::Aborted);
    int64_t read = 0;
    ASSERT_TRUE(Took(record.BeginReadJob(), read));
    ASSERT_TRUE(Ok(record.FinishJob(read, JobResult::Pass, 5, "")));
    runningAtReset = StartWriteJob(record, Values("SN4"));
  }
  {
    CProductionRecord& record = Reopen();  // nothing marked: the job above is still running
    ExpectCounters(record, 1, 1, 3);
    ASSERT_TRUE(Ok(record.ResetCounters()));
    ExpectCounters(record, 0, 0, 0);
    // A job that ends after the reset counts in the new period.
    ASSERT_TRUE(Ok(record.FinishJob(runningAtReset, JobResult::Pass, 5, "")));
  }
  CProductionRecord& record = Reopen();
  ExpectCounters(record, 1, 0, 1);
  RunWriteJob(record, Values("SN5"), JobResult::Fail);
  ExpectCounters(record, 1, 1, 2);
}

TEST_P(BothBackends, AJobInterruptedBeforeAResetCountsAgainWhenCompletedAfterIt) {
  const int64_t job = StartWriteJob(As("station-1"), Values("SN1"));
  CProductionRecord& record = Restart();
  ASSERT_TRUE(Ok(record.ResetCounters()));
  ASSERT_TRUE(Ok(record.CompleteRecovered(job)));
  ExpectCounters(record, 1, 0, 1);
}

TEST_P(BothBackends, NotesAndWrittenMarksApplyToTheJobsOwnValuesOnly) {
  CProductionRecord& record = As("station-1");
  const int64_t job = StartWriteJob(record, Values("SN1", "00112233445A"));
  EXPECT_TRUE(Ok(record.SetValueNote(job, ItemId::WM, ValueNote::Rework)));
  EXPECT_TRUE(Ok(record.SetValueNote(job, ItemId::DS, ValueNote::Rewrite)));
  EXPECT_THAT(FailureOf(record.MarkWritten(job, ItemId::IM)),
              HasSubstr("no job " + std::to_string(job) + "'s imei value"));
  EXPECT_FALSE(Ok(record.SetValueNote(job + 1, ItemId::DS, ValueNote::Rework)));
  ASSERT_TRUE(Ok(record.FinishJob(job, JobResult::Pass, 1, "")));
  EXPECT_THAT(FailureOf(record.FinishJob(job, JobResult::Fail, 1, "")), HasSubstr("already has a result"));

  const JobRow row = Job(record, job);
  EXPECT_EQ(row.Values[ItemIndex(ItemId::WM)]->Note, ValueNote::Rework);
  EXPECT_EQ(row.Values[ItemIndex(ItemId::DS)]->Note, ValueNote::Rewrite);
  EXPECT_EQ(row.Values[ItemIndex(ItemId::DS)]->Source, ItemSource::Auto);
  EXPECT_EQ(row.Values[ItemIndex(ItemId::DS)]->State, ValueState::Reserved);
  EXPECT_FALSE(row.Values[ItemIndex(ItemId::IM)]);
}

TEST_P(BothBackends, JobsArePagedByKeyInEitherOrderAndFilteredByDay) {
  CProductionRecord& record = As("station-1");
  for (int i = 1; i <= 30; ++i) RunWriteJob(record, Values("SN" + std::to_string(i)), JobResult::Pass);
  // Job N began on the Nth of May, in SQL both backends speak.
  Exec(
      "UPDATE jobs SET started = '2024-05-' || CASE WHEN id < 10 THEN '0' ELSE '' END || id || 'T08:00:00.000Z' "
      "WHERE id <= 30");

  const auto ids = [&](const JobQuery& query) {
    std::vector<JobRow> rows;
    EXPECT_TRUE(Took(record.ListJobs(query), rows));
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
  EXPECT_TRUE(Ok(record.ForEachJob(all, [&](const JobRow& row) {
    visited.push_back(row.Id);
    EXPECT_EQ(row.Values[ItemIndex(ItemId::DS)]->Value, "SN" + std::to_string(row.Id));
    return true;
  })));
  EXPECT_EQ(visited.size(), 30u);
  EXPECT_TRUE(std::is_sorted(visited.rbegin(), visited.rend()));
}

TEST_P(BothBackends, SearchFindsAValueInAnyItemInAnyFormNewestFirst) {
  CProductionRecord& record = As("station-1");
  const int64_t first = RunWriteJob(record, Values("SN1", "00112233445A"), JobResult::Fail);
  const int64_t second = RunWriteJob(record, Values("SN2", "00112233445A"), JobResult::Pass);
  const int64_t third = RunWriteJob(record, Values("SN3", "", "00112233445A"), JobResult::Pass);
  const int64_t fourth = RunWriteJob(record, Values("00112233445a"), JobResult::Pass);

  const auto found = [&](const std::string& text, int limit = 50) {
    std::vector<JobRow> rows;
    EXPECT_TRUE(Took(record.SearchJobs(text, limit), rows));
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

TEST_P(BothBackends, JobsFromSeveralThreadsAtOnceAreAllRecordedAndCounted) {
  CProductionRecord& record = As("station-1");
  constexpr int kThreads = 4, kJobs = 20;
  std::vector<std::thread> threads;
  std::vector<std::vector<int64_t>> ids(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kJobs; ++i) {
        ids[t].push_back(RunWriteJob(record, Values("SN" + std::to_string(t) + "-" + std::to_string(i)),
                                     i % 2 ? JobResult::Pass : JobResult::Fail));
        EXPECT_TRUE(Ok(record.ReadCounters(CounterScope::Station)));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<int64_t> distinct;
  for (const auto& list : ids) distinct.insert(list.begin(), list.end());
  EXPECT_EQ(distinct.size(), size_t{kThreads * kJobs});
  EXPECT_FALSE(distinct.count(0));
  ExpectCounters(record, kThreads * kJobs / 2, kThreads * kJobs / 2, kThreads * kJobs);
}

// --- The server alone ---------------------------------------------------------------------

// --- The audit trail -----------------------------------------------------------------------

AuditEvent SettingEvent(const std::string& field, const std::string& oldValue, const std::string& newValue) {
  AuditEvent event;
  event.Kind = AuditKind::SettingChange;
  event.Engineer = "anna";
  event.Field = field;
  event.OldValue = oldValue;
  event.NewValue = newValue;
  return event;
}

// Appends `count` setting events for the record's station.
void AppendSettings(CProductionRecord& record, int count) {
  for (int i = 1; i <= count; ++i) {
    ASSERT_TRUE(Ok(record.AppendAudit(SettingEvent("AutoMode", std::to_string(i - 1), std::to_string(i)))));
  }
}

TEST_P(BothBackends, EachStationsAuditEventsFormAChainListedNewestFirst) {
  AppendSettings(As("station-a"), 3);
  AppendSettings(As("station-b"), 2);
  AuditEvent refused;
  refused.Kind = AuditKind::UnlockRefused;
  refused.Detail = "name \"bob\"";
  AuditEntry last;
  ASSERT_TRUE(Took(As("station-b").AppendAudit(refused), last));
  EXPECT_EQ(last.Sequence, 3);
  EXPECT_EQ(last.Station, "station-b");

  std::vector<AuditEntry> all;
  ASSERT_TRUE(Took(As("station-b").ListAudit({}), all));
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0].Id, last.Id);
  EXPECT_EQ(all[0].Event.Kind, AuditKind::UnlockRefused);
  EXPECT_EQ(all[0].Event.Detail, "name \"bob\"");
  EXPECT_EQ(all[0].PreviousHash, all[1].Hash) << "station-b's rows follow each other";
  EXPECT_EQ(all[3].Station, "station-a");
  EXPECT_EQ(all[3].Sequence, 3);
  EXPECT_EQ(all[3].Event.Engineer, "anna");
  EXPECT_EQ(all[3].Event.OldValue, "2");
  EXPECT_EQ(all[5].PreviousHash, kAuditGenesis);

  AuditQuery page;
  page.Limit = 2;
  page.Station = "station-a";
  page.Before = all[3].Id;
  std::vector<AuditEntry> older;
  ASSERT_TRUE(Took(As("station-b").ListAudit(page), older));
  ASSERT_EQ(older.size(), 2u);
  EXPECT_EQ(older[0].Sequence, 2);
  EXPECT_EQ(older[1].Sequence, 1);

  std::vector<std::string> problems;
  ASSERT_TRUE(Took(As("station-b").VerifyAudit(std::nullopt), problems));
  EXPECT_THAT(problems, ::testing::IsEmpty());
}

// Each case tampers with a chain of its own station, past the record; only that station's
// chain is found broken, in words that say how.
TEST_P(BothBackends, VerifyingTheAuditTrailFindsRowsDeletedInsertedOrEditedUnderneath) {
  AppendSettings(As("untouched"), 3);
  const struct {
    const char* Station;
    const char* Sql;  // %s: the station
    const char* Says;
  } cases[] = {
      {"middle-deleted", "DELETE FROM audit WHERE station = '%s' AND seq = 2", "row 2 deleted"},
      {"newest-deleted", "DELETE FROM audit WHERE station = '%s' AND seq = 3", "row 3 deleted (the head counts 3)"},
      {"head-deleted", "DELETE FROM audit_heads WHERE station = '%s'", "head row was deleted"},
      {"inserted",
       "INSERT INTO audit(station, seq, at, kind, prev_hash, hash) "
       "SELECT station, 4, at, kind, hash, hash FROM audit WHERE station = '%s' AND seq = 3",
       "row 4 inserted after the head's last row 3"},
      {"renumbered-to-insert",
       "UPDATE audit SET seq = seq + 10 WHERE station = '%s' AND seq >= 2; "
       "UPDATE audit SET seq = seq - 9 WHERE station = '%s' AND seq >= 12; "
       "INSERT INTO audit(station, seq, at, kind, prev_hash, hash) "
       "SELECT station, 2, at, kind, hash, hash FROM audit WHERE station = '%s' AND seq = 1",
       "row 3 was edited"},
      {"edited", "UPDATE audit SET new_value = 'forged' WHERE station = '%s' AND seq = 2", "row 2 was edited"},
      {"kind-edited", "UPDATE audit SET kind = 'nothing' WHERE station = '%s' AND seq = 1", "row 1 was edited"},
      {"replaced-newest",
       "UPDATE audit SET new_value = 'x', "
       "hash = CASE WHEN substr(hash, 1, 1) = 'f' THEN 'e' ELSE 'f' END || substr(hash, 2) "
       "WHERE station = '%s' AND seq = 3",
       "row 3 is not the one the head names"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Station);
    AppendSettings(As(c.Station), 3);
    std::string sql = c.Sql;
    for (auto at = sql.find("%s"); at != std::string::npos; at = sql.find("%s")) sql.replace(at, 2, c.Station);
    Exec(sql);
    std::vector<std::string> problems;
    ASSERT_TRUE(Took(As(c.Station).VerifyAudit(std::string(c.Station)), problems));
    EXPECT_THAT(problems, ::testing::Contains(HasSubstr(c.Says))) << ::testing::PrintToString(problems);
    for (const auto& problem : problems) EXPECT_THAT(problem, HasSubstr("station " + std::string(c.Station) + ":"));
  }
  std::vector<std::string> untouched;
  ASSERT_TRUE(Took(As("untouched").VerifyAudit(std::string("untouched")), untouched));
  EXPECT_THAT(untouched, ::testing::IsEmpty());
  std::vector<std::string> all;
  ASSERT_TRUE(Took(As("untouched").VerifyAudit(std::nullopt), all));
  EXPECT_GE(all.size(), std::size(cases));
}

class ServerRecord : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(Cluster().Error(), "");
    database_ = FreshDatabase();
  }
  std::string Uri() const { return Cluster().Uri(database_); }
  std::unique_ptr<CProductionRecord> Open(const std::string& station = "station-1") {
    auto opened = OpenProductionRecord(Uri(), station);
    EXPECT_TRUE(opened.Record) << opened.Error;
    if (opened.Record) {
      std::vector<JobRow> marked;
      EXPECT_TRUE(Took(opened.Record->MarkInterruptedJobs(), marked));
    }
    return std::move(opened.Record);
  }
  std::optional<std::string> Sql(const std::string& sql) { return Cluster().Query(database_, sql); }

  std::string database_;
};

TEST_F(ServerRecord, TwoStationsOpeningANewDatabaseAtOnceCreateTheSchemaOnce) {
  std::vector<OpenResult> opened(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < opened.size(); ++i) {
    threads.emplace_back([&, i] { opened[i] = OpenProductionRecord(Uri(), "station-" + std::to_string(i)); });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& result : opened) EXPECT_TRUE(result.Record) << result.Error;
  EXPECT_EQ(Sql("SELECT count(*) FROM record_schema"), "1");
  EXPECT_EQ(Sql("SELECT version FROM record_schema"), std::to_string(postgresschema::LatestVersion()));
}

TEST_F(ServerRecord, OpeningRefusesASchemaItCannotUseWithoutShowingAPassword) {
  struct Case {
    const char* Name;
    std::function<std::string(ServerRecord&)> Prepare;  // returns the location
    OpenMode Mode;
    const char* Error;
  };
  const Case cases[] = {
      {"missing schema, read-only", [](ServerRecord& t) { return t.Uri(); }, OpenMode::ReadOnly,
       "there is no production record on postgresql://quendrix@/"},
      {"newer schema",
       [](ServerRecord& t) {
         (void)t.Open();
         (void)t.Sql("UPDATE record_schema SET version = 99");
         return t.Uri();
       },
       OpenMode::ReadWrite, "was written by a newer Quendrix (record version 99"},
      {"newer schema, read-only",
       [](ServerRecord& t) {
         (void)t.Open();
         (void)t.Sql("UPDATE record_schema SET version = 99");
         return t.Uri();
       },
       OpenMode::ReadOnly, "was written by a newer Quendrix"},
      {"no such database, password in the URI",
       [](ServerRecord& t) {
         std::string uri = t.Uri();
         uri.replace(uri.find(":///") + 3, std::string("/").size() + t.database_.size(), "quendrix:s3cret@/gone");
         return uri;
       },
       OpenMode::ReadWrite, "cannot be reached"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    const std::string location = c.Prepare(*this);
    const auto opened = OpenProductionRecord(location, "station-1", c.Mode);
    EXPECT_FALSE(opened.Record);
    EXPECT_THAT(opened.Error, HasSubstr(c.Error));
    EXPECT_THAT(opened.Error, Not(HasSubstr("s3cret")));
  }
}

TEST_F(ServerRecord, AReadOnlyRecordReadsButWritesNothing) {
  {
    auto writer = Open();
    RunWriteJob(*writer, Values("SN1"), JobResult::Pass);
  }
  auto opened = OpenProductionRecord(Uri(), "tool", OpenMode::ReadOnly);
  ASSERT_TRUE(opened.Record) << opened.Error;
  std::vector<JobRow> rows;
  ASSERT_TRUE(Took(opened.Record->ListJobs({}), rows));
  EXPECT_EQ(rows.size(), 1u);
  int64_t job = 0;
  EXPECT_FALSE(Took(opened.Record->BeginReadJob(), job));
  EXPECT_EQ(KindOf(opened.Record->SetPoolRange(ItemId::WM, kWifiStart, kWifiEnd)), ErrorKind::ReadOnly);
  EXPECT_EQ(KindOf(opened.Record->TakeFromPool({ItemId::WM})), ErrorKind::ReadOnly);
}

TEST_F(ServerRecord, AStationMarksOnlyItsOwnJobsInterrupted) {
  auto first = Open("station-1");
  auto second = Open("station-2");
  const int64_t running = StartWriteJob(*second, Values("SN2"));
  const int64_t dead = StartWriteJob(*first, Values("SN1"));
  std::vector<JobRow> marked;
  ASSERT_TRUE(Took(first->MarkInterruptedJobs(), marked));
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].Id, dead);
  EXPECT_TRUE(Ok(second->FinishJob(running, JobResult::Pass, 10, "")));
}

// A station is known by its session, not its name alone: a second live station of the same
// name is refused, and the jobs of a station nobody runs any more (renamed, or gone) are
// recovered by whichever station recovers next, named as that station's.
TEST_F(ServerRecord, OneLiveSessionPerStationNameAndAGoneStationIsRecoveredByAnother) {
  auto first = Open("station-1");
  auto live = Open("station-2");
  const int64_t running = StartWriteJob(*live, Values("SN-live"));
  const auto twin = OpenProductionRecord(Uri(), "station-1");
  EXPECT_FALSE(twin.Record);
  EXPECT_THAT(twin.Error, HasSubstr("another station named \"station-1\" is connected"));

  const int64_t dead = StartWriteJob(*first, Values("SN-dead"));
  first.reset();  // its session ends with its connection, as when the process dies
  auto renamed = OpenProductionRecord(Uri(), "station-1-new");
  ASSERT_TRUE(renamed.Record) << renamed.Error;
  std::vector<JobRow> marked;
  ASSERT_TRUE(Took(renamed.Record->MarkInterruptedJobs(), marked));
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].Id, dead);
  EXPECT_EQ(marked[0].Station, "station-1");
  std::optional<IssuedHolder> holder;
  ASSERT_TRUE(Took(renamed.Record->FindIssued(ItemId::DS, "SN-dead"), holder));
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->Job, dead);
  // The live station's running job was left alone, and the old name may start again.
  EXPECT_TRUE(Ok(live->FinishJob(running, JobResult::Pass, 10, "")));
  EXPECT_TRUE(Open("station-1"));
}

// The reports of a station without a session are taken up by one live station at a time,
// which gets them in that station's job order, still named as that station's; a live
// station's are left alone; a station that comes back gets its own back once the one that
// took them up lists again. On a line server, as its stations' role.
TEST_F(ServerRecord, AGoneStationsReportsAreTakenUpByOneLiveStationAndGivenBackWhenItReturns) {
  const std::string uri = Cluster().Uri(SetUpLineDatabase(), kStationLogin);
  const auto open = [&](const std::string& station) {
    auto opened = OpenProductionRecord(uri, station);
    EXPECT_TRUE(opened.Record) << opened.Error;
    if (opened.Record) opened.Record->ReportTo("mes");
    return std::move(opened.Record);
  };
  const auto pendingOf = [](CProductionRecord& record) {
    std::vector<PendingReport> pending;
    EXPECT_TRUE(Took(record.ListPendingReports("mes", 10), pending));
    return JobsOf(pending);
  };
  auto gone = open("gone");
  auto east = open("east");
  auto west = open("west");
  ASSERT_TRUE(gone && east && west);
  const std::vector<int64_t> goneJobs{RunWriteJob(*gone, Values("SN1"), JobResult::Pass),
                                      RunWriteJob(*gone, Values("SN2"), JobResult::Fail),
                                      RunWriteJob(*gone, Values("SN3"), JobResult::Pass)};
  const int64_t eastJob = RunWriteJob(*east, Values("SN4"), JobResult::Pass);
  EXPECT_EQ(pendingOf(*east), std::vector<int64_t>{eastJob}) << "a live station's reports are its own";
  EXPECT_EQ(pendingOf(*west), std::vector<int64_t>{});

  gone.reset();  // its session ends with its connection, once the server has seen it close
  std::vector<PendingReport> taken;
  ASSERT_TRUE(WaitUntil([&] { return Took(east->ListPendingReports("mes", 10), taken) && taken.size() == 4; }));
  EXPECT_EQ(JobsOf(taken), (std::vector<int64_t>{goneJobs[0], goneJobs[1], goneJobs[2], eastJob}));
  EXPECT_EQ(taken[0].Delivery.Station, "gone");
  EXPECT_EQ(taken[0].Job.Station, "gone");
  EXPECT_EQ(pendingOf(*west), std::vector<int64_t>{}) << "two stations took up one station's reports";
  ASSERT_TRUE(Ok(east->MarkReport(goneJobs[0], "mes", DeliveryState::Delivered, "ok", "")));
  EXPECT_EQ(pendingOf(*east), (std::vector<int64_t>{goneJobs[1], goneJobs[2], eastJob}));
  EXPECT_EQ(pendingOf(*west), std::vector<int64_t>{});

  // Back again: its reports are still being sent until east lists again.
  gone = open("gone");
  ASSERT_TRUE(gone);
  EXPECT_EQ(KindOf(gone->ListPendingReports("mes", 10)), ErrorKind::Conflict);
  EXPECT_EQ(pendingOf(*east), std::vector<int64_t>{eastJob});
  EXPECT_EQ(pendingOf(*gone), (std::vector<int64_t>{goneJobs[1], goneJobs[2]}));
  EXPECT_EQ(pendingOf(*west), std::vector<int64_t>{});
  // The outbox names each report's own station, whoever sent it.
  std::vector<ReportDelivery> listed;
  ASSERT_TRUE(Took(west->ReportsOf(goneJobs[0]), listed));
  EXPECT_EQ(ReportLines(listed), std::vector<std::string>{std::to_string(goneJobs[0]) + " gone mes delivered"});
}

// A call whose connection is cut as it sends its statement fails: a value is never reported
// as written while the record still holds it as reserved.
TEST_F(ServerRecord, ACallWhoseConnectionIsCutAsItSendsFails) {
  auto station = Open("station-1");
  const int64_t job = StartWriteJob(*station, Values("SN1"));
  const std::string database = database_;
  bool cut = false;
  SetStatementHookForTests([&](std::string_view sql) {
    if (cut || sql.find("UPDATE job_values SET state") == std::string_view::npos) return;
    cut = true;
    (void)Cluster().Query(database, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                                        database + "' AND pid <> pg_backend_pid()");
  });
  const bool marked = Ok(station->MarkWritten(job, ItemId::DS));
  SetStatementHookForTests({});
  EXPECT_TRUE(cut);
  EXPECT_FALSE(marked);
  EXPECT_TRUE(station->NeedsRecovery());
  EXPECT_EQ(Sql("SELECT state FROM job_values WHERE job = " + std::to_string(job)), "reserved");
  // Reconnected, it records nothing before its recovery, which leaves the job interrupted
  // and its value issued.
  EXPECT_FALSE(Ok(station->MarkWritten(job, ItemId::DS)));
  std::vector<JobRow> interrupted;
  ASSERT_TRUE(Took(station->MarkInterruptedJobs(), interrupted));
  ASSERT_EQ(interrupted.size(), 1u);
  EXPECT_EQ(Sql("SELECT result FROM jobs WHERE id = " + std::to_string(job)), "interrupted");
}

// The server hands out pool values it counts itself: it must count a range exactly as the
// station does, for every item form, at every position, up to where the range runs out.
TEST_F(ServerRecord, TheServerCountsARangeOutAsTheStationDoes) {
  ASSERT_TRUE(Open());
  // clang-format off
  const std::vector<int64_t> positions = {-1, 0, 1, 2, 9, 10, 15, 16, 99, 100, 255, 256, 999, 4095, 4096, 65535,
                                          999999, 1000000, 16777215, 16777216, int64_t{1} << 40,
                                          281474976710655, 999999999999999, 1000000000000000000,
                                          std::numeric_limits<int64_t>::max()};
  const struct {
    ItemId Item;
    std::string Start;
  } ranges[] = {
      {ItemId::WM, "001122000000"}, {ItemId::BM, "0011220000FF"}, {ItemId::LM, "fffffffffff0"},
      {ItemId::WM, "00112233445A"}, {ItemId::DS, "QX000100"},     {ItemId::DS, "A1-B2-C3"},     {ItemId::DS, "A9-B9-C9"},
      {ItemId::DS, "SN99"},         {ItemId::DS, "NODIGITS"},     {ItemId::DS, "1234567890123456789"},
      {ItemId::DS, "999999999999999999"}, {ItemId::IM, "35000000000000"}, {ItemId::IM, "99999999999990"},
      {ItemId::IM, WithCheckDigit("35000000000000")}, {ItemId::IM, WithCheckDigit("99999999999990")},
      {ItemId::IM, WithCheckDigit("00000000000099")}, {ItemId::IM, "350000000000001"},
      {ItemId::IM, "3500000000000"},
  };
  // clang-format on
  for (const auto& range : ranges) {
    std::string expected, list;
    for (int64_t position : positions) {
      const auto value = RangeValueAt(ItemInfoOf(range.Item).Form, text::FromUtf8(range.Start), position);
      expected += std::string(expected.empty() ? "" : ",") + (value ? text::ToUtf8(*value) : std::string("-"));
      list += std::string(list.empty() ? "" : ",") + std::to_string(position);
    }
    EXPECT_EQ(
        Sql("SELECT string_agg(coalesce(pool_value_at('" + std::string(ItemKey(range.Item)) + "', '" + range.Start +
            "', p), '-'), ',' ORDER BY n) FROM unnest(ARRAY[" + list + "]::bigint[]) WITH ORDINALITY AS t(p, n)"),
        expected)
        << range.Start;
  }
}

// A take checks and holds a given-back value on the server: it must take the station's
// word for which values are malformed and what their normal form is.
TEST_F(ServerRecord, TheServerChecksAPoolValueAndItsNormalFormAsTheStationDoes) {
  ASSERT_TRUE(Open());
  // clang-format off
  const struct {
    ItemId Item;
    std::string Value;
  } values[] = {
      {ItemId::WM, "00112233445A"}, {ItemId::WM, "00112233445a"}, {ItemId::WM, "01112233445A"},
      {ItemId::BM, "0E1122334455"}, {ItemId::LM, "00112233445"},  {ItemId::LM, "00112233445G"},
      {ItemId::IM, "49015420323751"}, {ItemId::IM, "490154203237518"}, {ItemId::IM, "490154203237519"},
      {ItemId::IM, "4901542032375"}, {ItemId::IM, "4901542032375A"}, {ItemId::DS, "QX000100"},
      {ItemId::DS, "QX 000100"}, {ItemId::DS, "QX\t1"}, {ItemId::DS, "QX\u00a01"},
      {ItemId::DS, "QX\u20281"}, {ItemId::DS, "QX\u30001"}, {ItemId::DS, "QX\u00e91"}, {ItemId::DS, "-"},
  };
  // clang-format on
  for (const auto& [item, value] : values) {
    const std::string key(ItemKey(item));
    const std::string expected = ValueProblem(item, value).empty() ? NormalValue(item, value) : std::string("-");
    EXPECT_EQ(Sql("SELECT CASE WHEN pool_value_is_valid('" + key + "', '" + value + "') THEN pool_normal_value('" +
                  key + "', '" + value + "') ELSE '-' END"),
              expected)
        << key << " " << value;
  }
}

// --- The pool -------------------------------------------------------------------------------

class Pool : public ServerRecord {
 protected:
  void SetUp() override {
    ServerRecord::SetUp();
    station1_ = Open("station-1");
    station2_ = Open("station-2");
    ASSERT_TRUE(station1_ && station2_);
    ASSERT_TRUE(Ok(station1_->SetPoolRange(ItemId::WM, kWifiStart, kWifiEnd)));
    ASSERT_TRUE(Ok(station1_->SetPoolRange(ItemId::DS, "QX000100", "QX000199")));
  }
  static std::string Take(CProductionRecord& record, ItemId item = ItemId::WM) {
    std::vector<PoolValue> taken;
    EXPECT_TRUE(Took(record.TakeFromPool({item}), taken));
    return taken.empty() ? std::string() : taken[0].Value;
  }
  static NewValue Pooled(ItemId item, const std::string& value) {
    return {item, value, ItemSource::Auto, ValueNote::None, true};
  }
  // Takes a value and runs a job with it to the given result.
  static std::string TakeAndRun(CProductionRecord& record, JobResult result) {
    const std::string value = Take(record);
    RunWriteJob(record, {Pooled(ItemId::WM, value)}, result);
    return value;
  }

  std::unique_ptr<CProductionRecord> station1_, station2_;
};

// A written mark the server does not take is a failure of the call that made it, with the
// server's reason, never a success.
TEST_F(Pool, AWrittenMarkTheServerRefusesFails) {
  const int64_t job = StartWriteJob(*station1_, {Pooled(ItemId::WM, Take(*station1_))});
  ASSERT_TRUE(
      Sql("CREATE FUNCTION planted() RETURNS trigger LANGUAGE plpgsql AS "
          "$$ BEGIN RAISE EXCEPTION 'disk gone'; END $$; "
          "CREATE TRIGGER planted BEFORE UPDATE ON job_values FOR EACH ROW EXECUTE FUNCTION planted()"));
  EXPECT_THAT(FailureOf(station1_->MarkWritten(job, ItemId::WM)), HasSubstr("disk gone"));
  EXPECT_THAT(FailureOf(station1_->SetValueNote(job, ItemId::WM, ValueNote::Rewrite)), HasSubstr("disk gone"));
  EXPECT_EQ(Sql("SELECT state FROM job_values WHERE job = " + std::to_string(job)), "reserved");
}

// A statement that answers with the wrong number of rows says so, rather than blaming the
// connection.
TEST_F(Pool, ATakeAnsweredWithTheWrongNumberOfRowsSaysWhatCame) {
  ASSERT_TRUE(
      Sql("CREATE OR REPLACE FUNCTION pool_take(items text[], holder text, taken_at text) "
          "RETURNS TABLE(taken_item text, taken_value text, values_left bigint) LANGUAGE sql AS "
          "$$ SELECT NULL::text, NULL::text, NULL::bigint WHERE false $$"));
  const auto taken = station1_->TakeFromPool({ItemId::WM});
  EXPECT_EQ(KindOf(taken), ErrorKind::Damaged);
  EXPECT_THAT(FailureOf(taken), HasSubstr("cannot take values from the pool: expected 1 row, got 0"));
  EXPECT_THAT(FailureOf(taken), Not(HasSubstr("no answer")));
}

TEST_F(Pool, TakesHandOutConsecutiveValuesOfEveryItemAllOrNone) {
  std::vector<PoolValue> taken;
  ASSERT_TRUE(Took(station1_->TakeFromPool({ItemId::DS, ItemId::WM}), taken));
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].Value, "QX000100");
  EXPECT_EQ(taken[0].Left, 99);
  EXPECT_EQ(taken[1].Value, "001122000000");
  EXPECT_EQ(Take(*station2_), "001122000001");
  EXPECT_EQ(Take(*station1_), "001122000002");

  // No BT range: nothing is taken for the items that have one either.
  const auto noRange = station1_->TakeFromPool({ItemId::WM, ItemId::BM});
  EXPECT_EQ(KindOf(noRange), ErrorKind::Refused);
  EXPECT_THAT(FailureOf(noRange), HasSubstr("no bt_mac range"));
  std::vector<PoolRange> ranges;
  ASSERT_TRUE(Took(station2_->ReadPool(), ranges));
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].Item, ItemId::DS);
  EXPECT_EQ(ranges[1].Item, ItemId::WM);
  EXPECT_EQ(ranges[1].Taken, 3);
  EXPECT_EQ(ranges[1].Next, "001122000003");
  EXPECT_EQ(ranges[1].Size, 4096);
}

TEST_F(Pool, EightStationsTakingAtOnceNeverGetTheSameValue) {
  constexpr int kStations = 8;
  constexpr int kTakes = 200;
  ASSERT_TRUE(Ok(station1_->SetPoolRange(ItemId::DS, "QX010000", "QX019999")));
  std::vector<std::vector<std::string>> macs(kStations), serials(kStations);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int s = 0; s < kStations; ++s) {
    threads.emplace_back([&, s] {
      auto opened = OpenProductionRecord(Uri(), "line-" + std::to_string(s));
      if (!opened.Record) {
        ++failures;
        return;
      }
      // Half the stations name the items the other way round: takes must not deadlock.
      const bool macFirst = s % 2 == 0;
      const std::vector<ItemId> items =
          macFirst ? std::vector{ItemId::WM, ItemId::DS} : std::vector{ItemId::DS, ItemId::WM};
      for (int i = 0; i < kTakes; ++i) {
        const auto taken = opened.Record->TakeFromPool(items);
        if (!taken || (*taken)[0].Item != items[0]) {
          ++failures;
          continue;
        }
        macs[s].push_back((*taken)[macFirst ? 0 : 1].Value);
        serials[s].push_back((*taken)[macFirst ? 1 : 0].Value);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  for (const auto* values : {&macs, &serials}) {
    std::set<std::string> distinct;
    for (const auto& station : *values) distinct.insert(station.begin(), station.end());
    EXPECT_EQ(distinct.size(), size_t{kStations * kTakes});
  }
  std::set<std::string> distinctMacs;
  for (const auto& station : macs) distinctMacs.insert(station.begin(), station.end());
  ASSERT_FALSE(distinctMacs.empty());
  EXPECT_EQ(*distinctMacs.begin(), kWifiStart);
  EXPECT_EQ(*distinctMacs.rbegin(), "00112200063F");  // 1600 consecutive values
}

TEST_F(Pool, FailedAndStoppedJobsValuesComeBackFirstPassedAndInterruptedOnesNever) {
  const std::string passed = TakeAndRun(*station1_, JobResult::Pass);
  const std::string failed = Take(*station1_);
  const std::string aborted = Take(*station1_);
  RunWriteJob(*station1_, {Pooled(ItemId::WM, failed)}, JobResult::Fail);
  RunWriteJob(*station1_, {Pooled(ItemId::WM, aborted)}, JobResult::Aborted);
  const std::string crashed = Take(*station1_);
  EXPECT_EQ(crashed, failed);  // the oldest given back goes first
  StartWriteJob(*station1_, {Pooled(ItemId::WM, crashed)});
  station1_.reset();
  station1_ = Open("station-1");  // the restart marks the running job interrupted

  EXPECT_EQ(Take(*station2_), aborted);
  const std::string fresh = Take(*station2_);
  EXPECT_EQ(fresh, "001122000003");
  EXPECT_EQ(Sql("SELECT count(*) FROM pool_returned"), "0");
  std::optional<IssuedHolder> holder;
  for (const auto& kept : {passed, crashed}) {
    ASSERT_TRUE(Took(station2_->FindIssued(ItemId::WM, kept), holder));
    EXPECT_TRUE(holder) << kept;
  }
}

TEST_F(Pool, HeldValuesGoBackFromTheirOwnStationOnly) {
  const std::string first = Take(*station1_);
  const std::string second = Take(*station2_);
  ASSERT_TRUE(Ok(station1_->ReturnHeldValues()));
  EXPECT_EQ(Sql("SELECT string_agg(value, ',') FROM pool_returned"), first);
  EXPECT_EQ(Take(*station1_), first);

  // A restart of station 2 gives back what it held; station 1 keeps its value.
  station2_.reset();
  auto restarted = Open("station-2");
  EXPECT_EQ(Sql("SELECT string_agg(value, ',') FROM pool_returned"), second);
  EXPECT_EQ(Sql("SELECT station FROM pool_held"), "station-1");
  int64_t job = 0;
  EXPECT_TRUE(Took(station1_->BeginWriteJob({Pooled(ItemId::WM, first)}), job));
}

TEST_F(Pool, AJobBeginsOnlyWithPooledValuesThisStationHolds) {
  const std::string mine = Take(*station1_);
  int64_t job = 0;
  EXPECT_THAT(FailureOf(station2_->BeginWriteJob({Pooled(ItemId::WM, mine)})), HasSubstr("not held by this station"));
  EXPECT_FALSE(Took(station1_->BeginWriteJob({Pooled(ItemId::WM, "001122000FFF")}), job));
  ASSERT_TRUE(Took(station1_->BeginWriteJob({Pooled(ItemId::WM, mine)}), job));
  EXPECT_FALSE(Took(station1_->BeginWriteJob({Pooled(ItemId::WM, mine)}), job));
  EXPECT_EQ(Sql("SELECT count(*) FROM pool_held"), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM jobs"), "1");
}

TEST_F(Pool, ARangeIsCheckedLikeTheModePagesAndNeverOverlapsWhatIsIssued) {
  RunWriteJob(*station1_, {{ItemId::BM, "AA0000000010", ItemSource::Input, ValueNote::None}}, JobResult::Pass);
  RunWriteJob(*station1_, {{ItemId::BM, "AA0000000020", ItemSource::Input, ValueNote::None}}, JobResult::Fail);
  const std::string held = Take(*station1_);
  struct Case {
    ItemId Item;
    const char* Start;
    const char* End;
    const char* Error;  // empty: accepted
  };
  const Case cases[] = {
      {ItemId::BM, "AA00000000", "AA0000000FFF", "is not a MAC address"},
      {ItemId::BM, "AA00000000GG", "AA0000000FFF", "is not a MAC address"},
      {ItemId::BM, "AB0000000000", "AB0000000FFF", "is not a MAC address"},  // a group address
      // Counting up passes 03..., a group address, before it gets to 04....
      {ItemId::BM, "02FFFFFFFFFE", "040000000001", "never reaches its end"},
      {ItemId::BM, "AA0000000100", "AA00000000FF", "below its start"},
      {ItemId::BM, "AA0000000000", "AA00000000FF", "its value AA0000000010 is already issued"},
      {ItemId::WM, "001122000000", "001122000001", "already issued or held"},
      {ItemId::IM, "35209900176148", "3520990017614", "is not an IMEI"},
      {ItemId::IM, "352099001761482", "352099001762007", "is not an IMEI"},  // a wrong check digit
      {ItemId::DS, "QXABC", "QXABD", "is not a sn value"},
      // A CSV's line ends are no part of a value, whichever value they would hide behind.
      {ItemId::DS, "QX000001\r", "QX000100\r", "\"QX000001\\x0D\" holds white space or a control character"},
      {ItemId::DS, "QX 000001", "QX 000100", "holds white space"},
      {ItemId::DS, "SN20240001", "SN202410000", "never reaches its end"},
      {ItemId::BM, "aa:00:00:00:00:11", "AA-00-00-00-00-1F", ""},  // the failed job's value may be reused
      {ItemId::IM, "35209900176148", "35209900176200", ""},
      {ItemId::WM, "001122001000", "001122001FFF", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Start) + " " + c.End);
    const auto set = station2_->SetPoolRange(c.Item, c.Start, c.End);
    const std::string error = c.Error;
    EXPECT_EQ(static_cast<bool>(set), error.empty());
    if (!set) {
      EXPECT_THAT(FailureOf(set), HasSubstr(error));
      // A range that meets a value in use conflicts with it; one that is wrong in itself is refused.
      const bool inUse = error.find("already issued") != std::string::npos;
      EXPECT_EQ(KindOf(set), inUse ? ErrorKind::Conflict : ErrorKind::Refused);
    }
  }
  std::vector<PoolRange> ranges;
  ASSERT_TRUE(Took(station2_->ReadPool(), ranges));
  ASSERT_EQ(ranges.size(), 4u);
  EXPECT_EQ(ranges[1].Next, "001122001000");
  EXPECT_EQ(ranges[2].Start, "AA0000000011");
  EXPECT_EQ(ranges[2].Size, 15);
  EXPECT_NE(held, "");
}

// A range change writes its audit row in its own transaction: one that is refused leaves
// none, and the row names the range it replaced.
TEST_F(Pool, ARangeChangeIsAuditedWithTheRangeItReplacesAndARefusedOneIsNot) {
  EXPECT_FALSE(Ok(station2_->SetPoolRange(ItemId::WM, "001122000000", "001122000000F")));
  ASSERT_TRUE(Ok(station2_->SetPoolRange(ItemId::WM, "001122001000", "001122001FFF")));
  std::vector<AuditEntry> rows;
  ASSERT_TRUE(Took(station2_->ListAudit({}), rows));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Station, "station-2");
  EXPECT_EQ(rows[0].Event.Kind, AuditKind::PoolRangeChange);
  EXPECT_EQ(rows[0].Event.Field, "wifi_mac");
  EXPECT_EQ(rows[0].Event.OldValue, kWifiStart + " to " + kWifiEnd);
  EXPECT_EQ(rows[0].Event.NewValue, "001122001000 to 001122001FFF");
  EXPECT_EQ(rows[2].Event.OldValue, "");
  std::vector<std::string> problems;
  ASSERT_TRUE(Took(station2_->VerifyAudit(std::nullopt), problems));
  EXPECT_THAT(problems, ::testing::IsEmpty());
}

// Appends from many threads of two stations at once (each station's calls run one at a time
// on its connection, the two stations side by side on the server) leave whole chains.
TEST_F(Pool, AuditEventsAppendedAtOnceByTwoStationsLeaveWholeChains) {
  std::vector<std::thread> threads;
  for (CProductionRecord* record : {station1_.get(), station2_.get(), station1_.get(), station2_.get()}) {
    threads.emplace_back([record] { AppendSettings(*record, 10); });
  }
  for (auto& thread : threads) thread.join();
  std::vector<std::string> problems;
  ASSERT_TRUE(Took(station1_->VerifyAudit(std::nullopt), problems));
  EXPECT_THAT(problems, ::testing::IsEmpty());
  std::vector<AuditEntry> newest;
  AuditQuery query;
  query.Limit = 1;
  query.Station = "station-2";
  ASSERT_TRUE(Took(station1_->ListAudit(query), newest));
  ASSERT_EQ(newest.size(), 1u);
  EXPECT_EQ(newest[0].Sequence, 20);
}

// A range set with 15-digit IMEIs counts their bodies and hands each out with its check
// digit. The record holds a value by its body, so one given back comes out again as the
// device gets it, and the body alone names the same issued value.
TEST_F(Pool, AFifteenDigitImeiRangeCountsBodiesAndHandsEachOutWithItsCheckDigit) {
  ASSERT_TRUE(Ok(station1_->SetPoolRange(ItemId::IM, "490154203237518", "490154203237609")));
  std::vector<PoolRange> ranges;
  ASSERT_TRUE(Took(station1_->ReadPool(), ranges));
  ASSERT_EQ(ranges.back().Item, ItemId::IM);
  EXPECT_EQ(ranges.back().Size, 10);
  EXPECT_EQ(ranges.back().Next, "490154203237518");

  const std::string first = Take(*station1_, ItemId::IM);
  EXPECT_EQ(first, "490154203237518");
  RunWriteJob(*station1_, {Pooled(ItemId::IM, first)}, JobResult::Fail);
  EXPECT_EQ(Take(*station2_, ItemId::IM), first);  // given back, still with its check digit
  RunWriteJob(*station2_, {Pooled(ItemId::IM, first)}, JobResult::Pass);
  EXPECT_EQ(Take(*station1_, ItemId::IM), "490154203237526");

  std::optional<IssuedHolder> holder;
  ASSERT_TRUE(Took(station1_->FindIssued(ItemId::IM, "49015420323751"), holder));
  EXPECT_TRUE(holder);
  const auto overlapping = station1_->SetPoolRange(ItemId::IM, "49015420323751", "49015420323755");
  EXPECT_EQ(KindOf(overlapping), ErrorKind::Conflict);
  EXPECT_THAT(FailureOf(overlapping), HasSubstr("is already issued or held"));
}

// Given-back values left by an older program: a malformed one is dropped instead of handed
// out, a body comes out as the range hands out its values and is held by the body.
TEST_F(Pool, AGivenBackValueIsHandedOutInTheRangesFormOrDroppedWhenMalformed) {
  ASSERT_TRUE(Ok(station1_->SetPoolRange(ItemId::IM, "490154203237518", "490154203237609")));
  ASSERT_TRUE(
      Sql("INSERT INTO pool_returned(item, value, returned) VALUES ('imei', '4901542032375', 'then'), "
          "('imei', '49015420323753', 'then'), ('sn', 'QX 000150', 'then'), ('sn', 'QX000150', 'then')"));
  EXPECT_EQ(Take(*station1_, ItemId::IM), WithCheckDigit("49015420323753"));
  EXPECT_EQ(Take(*station1_, ItemId::DS), "QX000150");
  EXPECT_EQ(Sql("SELECT string_agg(value, ',' ORDER BY value) FROM pool_held"), "49015420323753,QX000150");
  EXPECT_EQ(Sql("SELECT count(*) FROM pool_returned"), "0");
}

TEST_F(Pool, ANewRangeDropsGivenBackValuesOutsideItAndAUsedUpRangeSaysSo) {
  const std::string given = TakeAndRun(*station1_, JobResult::Fail);
  ASSERT_TRUE(Ok(station1_->SetPoolRange(ItemId::WM, "001122100000", "001122100001")));
  EXPECT_EQ(Sql("SELECT count(*) FROM pool_returned"), "0");
  EXPECT_EQ(Take(*station1_), "001122100000");
  const std::string last = TakeAndRun(*station1_, JobResult::Aborted);
  EXPECT_EQ(last, "001122100001");
  // The given-back value is the only one left, and it is handed out once.
  EXPECT_EQ(Take(*station2_), last);
  const auto usedUp = station2_->TakeFromPool({ItemId::WM});
  EXPECT_EQ(KindOf(usedUp), ErrorKind::Refused);
  EXPECT_THAT(FailureOf(usedUp), HasSubstr("wifi_mac range is used up"));
  EXPECT_NE(given, last);
}

TEST_F(Pool, TakesPassOverValuesAJobAlreadyHolds) {
  RunWriteJob(*station1_, {{ItemId::WM, "001122000001", ItemSource::Input, ValueNote::None}}, JobResult::Pass);
  EXPECT_EQ(Take(*station2_), "001122000000");
  EXPECT_EQ(Take(*station2_), "001122000002");
}

TEST_F(Pool, AResumedJobThatFailsGivesNothingBackItsDeviceMayHoldIt) {
  const std::string value = Take(*station1_);
  int64_t job = 0;
  // The serial number was not taken: the job does not begin, and the Wi-Fi MAC stays held.
  EXPECT_FALSE(Took(station1_->BeginWriteJob({Pooled(ItemId::WM, value), Pooled(ItemId::DS, "QX000100")}), job));
  const int64_t taken = StartWriteJob(*station1_, {Pooled(ItemId::WM, value)});
  station1_.reset();
  station1_ = Open("station-1");
  ASSERT_TRUE(Ok(station1_->ResumeInterrupted(taken)));
  ASSERT_TRUE(Ok(station1_->FinishJob(taken, JobResult::Fail, 10, "Write WM failed.")));
  EXPECT_EQ(Sql("SELECT count(*) FROM pool_returned"), "0");
  EXPECT_EQ(Take(*station2_), "001122000001");
}

// Every call of a device job is as few round trips to the server as it can be: the take
// one, the job's beginning one, each value written one, a pass one, and a result that
// gives values up three (the job read and locked as the transaction begins, the result,
// the commit).
TEST_F(Pool, ADeviceJobCostsTheServerFewRoundTrips) {
  std::vector<std::string> sent;
  SetStatementHookForTests([&](std::string_view sql) { sent.emplace_back(sql); });
  const auto sentBy = [&](const std::function<bool()>& call) {
    sent.clear();
    EXPECT_TRUE(call());
    return sent.size();
  };
  std::vector<PoolValue> taken;
  int64_t job = 0;
  EXPECT_EQ(sentBy([&] { return Took(station1_->TakeFromPool({ItemId::WM, ItemId::DS}), taken); }), 1u);
  std::vector<NewValue> values;
  for (const PoolValue& value : taken) values.push_back(Pooled(value.Item, value.Value));
  EXPECT_EQ(sentBy([&] { return Took(station1_->BeginWriteJob(values), job); }), 1u);
  EXPECT_EQ(sentBy([&] { return Ok(station1_->MarkWritten(job, ItemId::WM)); }), 1u);
  EXPECT_EQ(sentBy([&] {
              return Ok(station1_->FinishJob(job, JobResult::Fail, 10, "Write SN failed.", ItemInfoOf(ItemId::WM).Bit));
            }),
            3u);
  SetStatementHookForTests({});
  // What the calls recorded: the written MAC kept, the serial number given back.
  EXPECT_EQ(Sql("SELECT string_agg(item || '=' || state, ',' ORDER BY item) FROM job_values WHERE job = " +
                std::to_string(job)),
            "sn=reserved,wifi_mac=written");
  EXPECT_EQ(Sql("SELECT string_agg(value, ',') FROM pool_returned"), "QX000100");
  EXPECT_EQ(Sql("SELECT count(*) FROM pool_held"), "0");
  EXPECT_EQ(Sql("SELECT item FROM issued"), "wifi_mac");

  SetStatementHookForTests([&](std::string_view sql) { sent.emplace_back(sql); });
  ASSERT_TRUE(Took(station1_->TakeFromPool({ItemId::WM}), taken));
  ASSERT_TRUE(Took(station1_->BeginWriteJob({Pooled(ItemId::WM, taken[0].Value)}), job));
  EXPECT_EQ(sentBy([&] { return Ok(station1_->FinishJob(job, JobResult::Pass, 10, "")); }), 1u);
  SetStatementHookForTests({});
  EXPECT_EQ(Sql("SELECT result FROM jobs WHERE id = " + std::to_string(job)), "pass");
  EXPECT_EQ(Sql("SELECT count(*) FROM issued"), "2");
}

// --- A lost server --------------------------------------------------------------------------

// A page of jobs with their values is one statement to the server, however many jobs it holds.
TEST_F(ServerRecord, APageOfJobsCostsTheServerOneStatement) {
  const auto record = Open();
  ASSERT_TRUE(record);
  for (int i = 0; i < 5; ++i)
    RunWriteJob(*record, Values("SN" + std::to_string(i), "00112233440" + std::to_string(i)), JobResult::Pass);
  std::vector<std::string> sent;
  SetStatementHookForTests([&](std::string_view sql) { sent.emplace_back(sql); });
  JobQuery query;
  query.Limit = 4;
  const auto page = record->ListJobs(query);
  SetStatementHookForTests({});
  ASSERT_TRUE(Ok(page));
  ASSERT_EQ(page->size(), 4u);
  EXPECT_EQ(page->front().Values[ItemIndex(ItemId::WM)]->Value, "001122334404");
  EXPECT_EQ(sent.size(), 1u);
}

// A browsing call on a station whose server went away fails as unreachable, never as a
// damaged record: the station waits for the server rather than send the operator to repair it.
TEST_F(ServerRecord, BrowsingALostServerFailsAsUnreachable) {
  const auto record = Open();
  ASSERT_TRUE(record);
  ASSERT_TRUE(Cluster().Stop()) << Cluster().Error();
  for (const BrowsingCall& call : BrowsingCalls(*record)) {
    SCOPED_TRACE(call.Name);
    const CallFailure failure = call.Call();
    EXPECT_EQ(failure.Kind, ErrorKind::Unreachable);
    EXPECT_THAT(failure.Message, HasSubstr("cannot be reached"));
  }
  ASSERT_TRUE(Cluster().Start()) << Cluster().Error();
}

// A window's thread never waits for the server: while the connection is down its calls fail
// at once, saying the record reconnects, while a job's thread reconnects within its call
// once the server is back; the window's calls then work again.
TEST_F(ServerRecord, AThreadThatMayNotWaitFailsAtOnceAndAJobsThreadReconnects) {
  const auto record = Open();
  ASSERT_TRUE(record);
  const auto windowCall = [&](bool& answered, std::string& error) {
    std::thread window([&] {
      LetThisThreadWaitForServers(false);
      const auto counters = record->ReadCounters(CounterScope::Station);
      answered = static_cast<bool>(counters);
      error = FailureOf(counters);
    });
    window.join();
  };
  ASSERT_TRUE(Cluster().Stop()) << Cluster().Error();
  bool answered = true;
  std::string error;
  windowCall(answered, error);
  EXPECT_FALSE(answered);
  EXPECT_THAT(error, HasSubstr("reconnecting to the production record server"));

  ASSERT_TRUE(Cluster().Start()) << Cluster().Error();
  std::vector<JobRow> marked;
  EXPECT_TRUE(Took(record->MarkInterruptedJobs(), marked));
  windowCall(answered, error);
  EXPECT_TRUE(answered) << error;
}

TEST_F(Pool, ALostServerRefusesWritingUntilItIsBackAndNothingIsIssuedTwice) {
  const std::string value = Take(*station1_);
  const int64_t job = StartWriteJob(*station1_, {Pooled(ItemId::WM, value)});
  ASSERT_TRUE(Ok(station1_->MarkWritten(job, ItemId::WM)));
  const std::string held = Take(*station1_);  // for the next job, never written

  ASSERT_TRUE(Cluster().Stop()) << Cluster().Error();
  const auto lost = station1_->FinishJob(job, JobResult::Pass, 100, "");
  EXPECT_EQ(KindOf(lost), ErrorKind::Unreachable);
  EXPECT_THAT(FailureOf(lost), HasSubstr("production record server postgresql://quendrix@/"));
  EXPECT_THAT(FailureOf(lost), HasSubstr("cannot be reached"));
  EXPECT_TRUE(station1_->NeedsRecovery());
  const auto taken = station1_->TakeFromPool({ItemId::WM});
  EXPECT_EQ(KindOf(taken), ErrorKind::Unreachable);
  EXPECT_THAT(FailureOf(taken), HasSubstr("cannot be reached"));
  ASSERT_TRUE(Cluster().Start()) << Cluster().Error();

  // Back: the station reconnects by itself, but records nothing before its recovery.
  EXPECT_THAT(FailureOf(station1_->FinishJob(job, JobResult::Pass, 100, "")), HasSubstr("must be recovered"));
  std::vector<JobRow> marked;
  ASSERT_TRUE(Took(station1_->MarkInterruptedJobs(), marked));
  EXPECT_FALSE(station1_->NeedsRecovery());
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].Id, job);
  std::optional<IssuedHolder> holder;
  ASSERT_TRUE(Took(station1_->FindIssued(ItemId::WM, value), holder));
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->Job, job);

  // Station 2 lost its connection too; it reconnects on its next call.
  EXPECT_EQ(Take(*station2_), held);
  const std::string next = Take(*station1_);
  EXPECT_NE(next, value);
  EXPECT_NE(next, held);
  EXPECT_EQ(Sql("SELECT count(*) FROM (SELECT value FROM pool_held UNION ALL SELECT value FROM job_values) v "
                "GROUP BY value HAVING count(*) > 1"),
            "");
}

}  // namespace

// --- A line server set up for least privilege ---------------------------------------------

class LineServer : public ServerRecord {
 protected:
  void SetUp() override {
    ASSERT_EQ(Cluster().Error(), "");
    database_ = SetUpLineDatabase();
  }
  // Opens the record as a station logged in as `login`, recovered as a station starts.
  std::unique_ptr<CProductionRecord> OpenAs(const std::string& login, const std::string& station) {
    auto opened = OpenProductionRecord(Cluster().Uri(database_, login), station);
    EXPECT_TRUE(opened.Record) << opened.Error;
    if (opened.Record) {
      std::vector<JobRow> marked;
      EXPECT_TRUE(Took(opened.Record->MarkInterruptedJobs(), marked));
    }
    return std::move(opened.Record);
  }
  static std::vector<NewValue> PooledMac(CProductionRecord& record, const std::string& sn) {
    std::vector<PoolValue> taken;
    EXPECT_TRUE(Took(record.TakeFromPool({ItemId::WM}), taken));
    auto values = Values(sn);
    if (!taken.empty()) values.push_back({ItemId::WM, taken[0].Value, ItemSource::Auto, ValueNote::None, true});
    return values;
  }
};

// Every call a station makes on a line's record works with the station group's rights: the
// engineer's range, takes, jobs that pass, fail and are read, notes, the recovery of
// interrupted jobs (completed or resumed), counters, and held values given back.
TEST_F(LineServer, TheEngineerSetsARangeAndAStationRunsEveryJobFlowOnIt) {
  auto engineer = OpenAs(kEngineerLogin, "engineer");
  ASSERT_TRUE(engineer);
  ASSERT_TRUE(Ok(engineer->SetPoolRange(ItemId::WM, kWifiStart, kWifiEnd)));
  auto station = OpenAs(kStationLogin, "station-1");
  ASSERT_TRUE(station);

  RunWriteJob(*station, PooledMac(*station, "SN1"), JobResult::Pass);
  const auto failedValues = PooledMac(*station, "SN2");
  RunWriteJob(*station, failedValues, JobResult::Fail);
  EXPECT_EQ(PooledMac(*station, "SN3")[1].Value, failedValues[1].Value) << "a failed job's value comes back first";
  EXPECT_TRUE(Ok(station->ReturnHeldValues()));

  const int64_t completed = StartWriteJob(*station, PooledMac(*station, "SN4"));
  ASSERT_TRUE(Ok(station->SetValueNote(completed, ItemId::DS, ValueNote::Rewrite)));
  const int64_t resumed = StartWriteJob(*station, Values("SN5"));
  std::vector<JobRow> marked;
  ASSERT_TRUE(Took(station->MarkInterruptedJobs(), marked));
  ASSERT_EQ(marked.size(), 2u);
  std::optional<RecoveryMatch> match;
  DeviceValues device{};
  device[ItemIndex(ItemId::DS)] = "SN4";
  ASSERT_TRUE(Took(station->FindInterruptedMatch(device), match));
  ASSERT_TRUE(match);
  EXPECT_EQ(match->Job, completed);
  EXPECT_TRUE(Ok(station->CompleteRecovered(completed)));
  EXPECT_TRUE(Ok(station->ResumeInterrupted(resumed)));
  EXPECT_TRUE(Ok(station->FinishJob(resumed, JobResult::Pass, 10, "")));
  int64_t read = 0;
  ASSERT_TRUE(Took(station->BeginReadJob(), read));
  EXPECT_TRUE(Ok(station->FinishJob(read, JobResult::Pass, 10, "")));

  Counters counters;
  ASSERT_TRUE(Took(station->ReadCounters(CounterScope::Station), counters));
  EXPECT_EQ(counters.Passed, 3);
  EXPECT_EQ(counters.Failed, 1);
  EXPECT_EQ(counters.Total, 4);
  EXPECT_TRUE(Ok(station->ResetCounters()));
  ASSERT_TRUE(Took(station->ReadCounters(CounterScope::Station), counters));
  EXPECT_EQ(counters.Total, 0);
  EXPECT_EQ(Sql("SELECT string_agg(result, ',' ORDER BY id) FROM jobs"), "pass,fail,pass,pass,pass");
}

// What a station may not do, tried past the record with its own login, is refused by the
// server and changes nothing; a role in neither group may not even call the record's functions.
TEST_F(LineServer, AStationsRoleChangesNoRangeDeletesNothingAndLeavesFinishedJobsAsTheyAre) {
  auto station = OpenAs(kStationLogin, "station-1");
  ASSERT_TRUE(station);
  ASSERT_TRUE(Sql("INSERT INTO pool(item, start_value, end_value, size) VALUES('sn', 'A100', 'A199', 100)"));
  station->ReportTo("mes");
  const std::string passed = std::to_string(RunWriteJob(*station, Values("SN1", "001122000001"), JobResult::Pass));
  const std::string running = std::to_string(StartWriteJob(*station, Values("SN2")));
  AuditEvent reset;
  reset.Kind = AuditKind::CounterReset;
  ASSERT_TRUE(station->AppendAudit(reset));
  ASSERT_TRUE(Ok(station->MarkReport(std::stoll(passed), "mes", DeliveryState::Failed, "400", "")));
  ASSERT_TRUE(Cluster().CreateLogin("stranger")) << Cluster().Error();
  struct Case {
    std::string Login;
    std::string Sql;
    std::string Refusal;
  };
  const Case cases[] = {
      {kStationLogin, "UPDATE pool SET next_pos = 0", "permission denied"},
      {kStationLogin, "INSERT INTO pool(item, start_value, end_value, size) VALUES('imei', '1', '9', 9)",
       "permission denied"},
      {kStationLogin, "DELETE FROM jobs WHERE id = " + passed, "permission denied"},
      {kStationLogin, "DELETE FROM job_values WHERE job = " + passed, "permission denied"},
      {kStationLogin, "TRUNCATE jobs", "permission denied"},
      {kStationLogin, "DROP TABLE jobs", "must be owner"},
      {kStationLogin, "UPDATE jobs SET result = 'fail' WHERE id = " + passed, "job " + passed + " is finished"},
      {kStationLogin, "UPDATE job_values SET state = 'reserved' WHERE job = " + passed, "is finished"},
      {kStationLogin, "UPDATE jobs SET counted = false WHERE id = " + running, "permission denied"},
      {kStationLogin, "UPDATE issued SET job = " + running, "permission denied"},
      {kStationLogin, "DELETE FROM issued", "permission denied"},
      {kStationLogin, "INSERT INTO pool_returned(item, value, returned) VALUES('sn', 'A150', '')", "permission denied"},
      {kStationLogin, "CREATE FUNCTION pool_value_at(text) RETURNS text LANGUAGE sql AS 'SELECT $1'",
       "permission denied"},
      {kStationLogin, "UPDATE audit SET engineer = 'someone else'", "permission denied"},
      {kStationLogin, "DELETE FROM audit", "permission denied"},
      {kStationLogin, "DELETE FROM reports", "permission denied"},
      {kStationLogin, "UPDATE reports SET job = " + running, "permission denied"},
      {kStationLogin, "UPDATE reports SET endpoint = 'elsewhere'", "permission denied"},
      {kStationLogin, "UPDATE reports SET state = 'pending'", "only an engineer sends it again"},
      {kStationLogin, "INSERT INTO reports(job, endpoint, state, changed) VALUES(" + running + ", 'x', 'pending', '')",
       "permission denied"},
      {"stranger", "SELECT pool_take(ARRAY['sn'], 'stranger', '')", "permission denied"},
      {"stranger", "SELECT count(*) FROM jobs", "permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_FALSE(Cluster().Query(database_, c.Sql, c.Login));
    EXPECT_THAT(Cluster().Error(), HasSubstr(c.Refusal));
  }
  EXPECT_EQ(Sql("SELECT count(*) || ' ' || string_agg(coalesce(result, '-'), ',' ORDER BY id) FROM jobs"), "2 pass,-");
  EXPECT_EQ(Sql("SELECT string_agg(state, ',') FROM job_values WHERE job = " + passed), "written,written");
  EXPECT_EQ(Sql("SELECT count(*) FROM issued"), "3");
  EXPECT_EQ(Sql("SELECT next_pos || ' ' || count(*) FROM pool GROUP BY next_pos"), "0 1");
  EXPECT_EQ(Sql("SELECT count(*) || ' ' || engineer FROM audit GROUP BY engineer"), "1 ");
  EXPECT_EQ(Sql("SELECT string_agg(job || ' ' || endpoint || ' ' || state, ',') FROM reports"), passed + " mes failed");
}

// A station whose login may do more than a station's work says so when it opens the record:
// on a bench, where it created the record, but not on a line server set up for it.
TEST_F(LineServer, AStationWithMoreRightsThanItNeedsSaysSoAtStartUp) {
  const std::string createdBySuperuser = FreshDatabase();
  const std::string createdByLogin = FreshDatabase();
  ASSERT_TRUE(Cluster().CreateLogin("bench_station")) << Cluster().Error();
  ASSERT_TRUE(Cluster().Query(createdByLogin, "GRANT CREATE ON SCHEMA public TO bench_station")) << Cluster().Error();
  struct Case {
    std::string Location;
    std::optional<std::string> Caution;
  };
  const Case cases[] = {
      {Cluster().Uri(createdBySuperuser), "database role quendrix is a superuser, owns the record's tables"},
      {Cluster().Uri(createdByLogin, "bench_station"),
       "database role bench_station owns the record's tables, may change the pool's ranges, may delete jobs"},
      {Cluster().Uri(database_, kEngineerLogin), "database role line_engineer may change the pool's ranges: anyone"},
      {Cluster().Uri(database_, kStationLogin), std::nullopt},
  };
  int station = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Location);
    auto opened = OpenProductionRecord(c.Location, "station-" + std::to_string(++station));
    ASSERT_TRUE(opened.Record) << opened.Error;
    const auto cautions = opened.Record->Cautions();
    if (!c.Caution) {
      EXPECT_EQ(cautions, std::vector<std::string>());
      continue;
    }
    ASSERT_EQ(cautions.size(), 1u);
    EXPECT_THAT(cautions[0], HasSubstr(*c.Caution));
    EXPECT_THAT(cautions[0], HasSubstr("log stations in with a role of the quendrix_station group alone"));
  }
}

// A bench's record becomes a line's: setup gives its tables to the owner, and its station,
// made a member of the station's group, keeps its jobs but no right beyond a station's. A
// second run changes nothing.
TEST_F(LineServer, SetupTakesABenchRecordOverAndRunningItAgainIsHarmless) {
  const std::string bench = FreshDatabase();
  ASSERT_TRUE(Cluster().CreateLogin("bench_owner")) << Cluster().Error();
  ASSERT_TRUE(Cluster().Query(bench, "GRANT CREATE ON SCHEMA public TO bench_owner")) << Cluster().Error();
  const std::string benchUri = Cluster().Uri(bench, "bench_owner");
  {
    auto opened = OpenProductionRecord(benchUri, "bench");
    ASSERT_TRUE(opened.Record) << opened.Error;
    RunWriteJob(*opened.Record, Values("SN1"), JobResult::Pass);
  }
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(Ok(postgresroles::SetUpLineServer(Cluster().Uri(bench), {{"bench_owner"}, {}})));
  }
  const auto owners = [&](const std::string& sql) { return Cluster().Query(bench, sql).value_or("?"); };
  EXPECT_EQ(owners("SELECT string_agg(DISTINCT relowner::regrole::text, ',') FROM pg_class "
                   "WHERE relnamespace = 'public'::regnamespace AND relkind = 'r'"),
            "quendrix_owner");
  EXPECT_EQ(owners("SELECT string_agg(DISTINCT proowner::regrole::text, ',') FROM pg_proc "
                   "WHERE pronamespace = 'public'::regnamespace"),
            "quendrix_owner");
  EXPECT_EQ(owners("SELECT rolcanlogin FROM pg_roles WHERE rolname = 'quendrix_owner'"), "f");
  auto opened = OpenProductionRecord(benchUri, "bench");
  ASSERT_TRUE(opened.Record) << opened.Error;
  EXPECT_EQ(opened.Record->Cautions(), std::vector<std::string>());
  RunWriteJob(*opened.Record, Values("SN2"), JobResult::Pass);
  EXPECT_FALSE(Cluster().Query(bench, "DELETE FROM jobs", "bench_owner"));
  EXPECT_EQ(owners("SELECT count(*) FROM jobs"), "2");
}

// The administrator's URI follows a station's rule: no password in it.
TEST(LineServerSetup, RefusesAnAdministratorsUriWithAPasswordWithoutShowingIt) {
  const auto done = postgresroles::SetUpLineServer("postgresql://admin:s3cret@line-server/line3", {});
  ASSERT_FALSE(Ok(done));
  EXPECT_THAT(FailureOf(done), HasSubstr("holds a password (postgresql://admin@line-server/line3)"));
  EXPECT_THAT(FailureOf(done), Not(HasSubstr("s3cret")));
}
