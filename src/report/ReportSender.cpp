/*
 * Runs on the worker thread: each round of RoundAndWait lists up to one batch of this endpoint's
 * pending reports, tries them in job order through TryBatch and TryOne, and writes all outcomes
 * with one MarkReports call in Commit. The resulting SenderState goes to OnState, and its
 * NextTryMs and Fault, with Round's `more`, pick the wait RoundAndWait returns. The record is
 * fetched through record_ every round, so a record that is not open makes the round do nothing.
 */
#include "report/ReportSender.h"

#include <algorithm>

#include "record/ProductionRecord.h"
#include "record/UtcTime.h"
#include "report/ReportDocument.h"

namespace report {
namespace {

// A retry keeps the report pending; a refusal marks it failed so later reports can go.
record::DeliveryState StateOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::Delivered: return record::DeliveryState::Delivered;
    case Outcome::Retry: return record::DeliveryState::Pending;
    case Outcome::Refused: return record::DeliveryState::Failed;
  }
  // Reached only with a value outside the enumerators; the report then stays pending.
  return record::DeliveryState::Pending;
}

}  // namespace

CReportSender::CReportSender(std::function<record::CProductionRecord*()> record,
                             std::unique_ptr<CReportTransport> transport, Options options)
    : record_(std::move(record)),
      transport_(std::move(transport)),
      options_(std::move(options)),
      worker_([this] { return RoundAndWait(); }) {}

CReportSender::~CReportSender() { Stop(); }

std::optional<std::chrono::milliseconds> CReportSender::RoundAndWait() {
  bool more = false;
  const SenderState state = Round(more);
  options_.OnState(state);
  // More due goes on at once; a report due later is waited for; a record that failed is
  // asked again after a pause; with nothing pending only a job's end (or the end, or the
  // idle pause) starts the next round.
  if (more) return std::chrono::milliseconds(0);
  // For example, due at 12000 ms with the clock at 10500 waits 1500 ms; a due time already past
  // waits 0.
  if (state.NextTryMs) return std::chrono::milliseconds(std::max<int64_t>(0, *state.NextTryMs - options_.NowMs()));
  if (state.Fault) return options_.RecordPause;
  if (options_.IdlePause.count() > 0) return options_.IdlePause;
  return std::nullopt;
}

SenderState CReportSender::Round(bool& more) {
  more = false;
  record::CProductionRecord* record = record_();
  // No record gives an empty state without a fault, so the next wait is the idle one.
  if (!record) return {};
  // A BatchSize of 0 becomes 1; one above the page limit becomes kMaxPage.
  const int size = std::clamp(options_.BatchSize, 1, record::JobQuery::kMaxPage);
  auto pending = record->ListPendingReports(options_.Endpoint, size);
  SenderState state;
  if (!pending) {
    state.Fault = true;
    state.Answer = pending.error().Message;
    return state;
  }
  const Batch batch = TryBatch(*record, *pending);
  state = Commit(*record, batch);
  // A batch that ended by its size or its time leaves more due now; one that tried every
  // report listed, fewer than a batch, leaves none until a job ends.
  const bool cut = batch.Marks.size() < pending->size() || pending->size() == static_cast<size_t>(size);
  more = cut && !batch.Marks.empty() && !state.Fault && !state.NextTryMs;
  // Counted after the commit so the backlog includes this round's marks; a count failure does not
  // replace an earlier fault's Answer.
  if (auto backlog = record->CountReports(options_.Endpoint)) {
    state.Backlog = *backlog;
  } else if (!state.Fault) {
    state.Fault = true;
    state.Answer = backlog.error().Message;
    more = false;
  }
  return state;
}

CReportSender::Batch CReportSender::TryBatch(record::CProductionRecord& record,
                                             const std::vector<record::PendingReport>& pending) {
  Batch batch;
  // The steady clock times the batch, apart from the NowMs clock that due times use.
  const auto until = std::chrono::steady_clock::now() + options_.BatchTime;
  for (const record::PendingReport& report : pending) {
    // Stop and the time limit are checked only after a try, so the report in flight finishes and
    // is recorded.
    if (!TryOne(record, report, batch) || worker_.StopRequested() || std::chrono::steady_clock::now() >= until) break;
  }
  return batch;
}

bool CReportSender::TryOne(record::CProductionRecord& record, const record::PendingReport& pending, Batch& batch) {
  const record::ReportDelivery& delivery = pending.Delivery;
  // No NextAttempt, or one that does not parse, counts as due now.
  if (!delivery.NextAttempt.empty()) {
    const std::optional<int64_t> due = utctime::ParseIso(delivery.NextAttempt);
    if (due && *due > options_.NowMs()) {
      // A report not yet due ends the batch, holding back every later report to keep job order.
      batch.NextTryMs = *due;
      return false;
    }
  }
  auto label = record.LabelOf(delivery.Job);
  if (!label) {
    batch.RecordFault = label.error().Message;
    return false;
  }
  const DeliveryOutcome outcome = transport_->Deliver(delivery.Job, ReportDocument(pending.Job, *label));
  // Attempts plus one counts this try: a first failed try waits kFirstRetry, a third four times
  // that, unless Retry-After replaces it.
  const int64_t nextMs = options_.NowMs() + RetryDelay(delivery.Attempts + 1, outcome.RetryAfter).count();
  const bool retry = outcome.Kind == Outcome::Retry;
  batch.Marks.push_back({delivery.Job, StateOf(outcome.Kind), outcome.Answer, retry ? utctime::FormatIso(nextMs) : ""});
  // Delivered and refused go on to the next report; a retry ends the batch so no later report
  // overtakes it.
  if (!retry) return true;
  batch.NextTryMs = nextMs;
  return false;
}

SenderState CReportSender::Commit(record::CProductionRecord& record, const Batch& batch) {
  SenderState state;
  if (!batch.Marks.empty()) {
    // If the write fails nothing is marked, the whole batch stays pending to be sent again, and no
    // refusals are reported.
    if (auto marked = record.MarkReports(options_.Endpoint, batch.Marks); !marked) {
      state.Fault = true;
      state.Answer = marked.error().Message;
      return state;
    }
  }
  for (const record::ReportMark& mark : batch.Marks) {
    if (mark.State == record::DeliveryState::Failed) {
      state.Refused.push_back("job " + std::to_string(mark.Job) + ": " + mark.Answer);
    }
  }
  // The last try tells how the receiver stands.
  if (!batch.Marks.empty()) {
    const record::ReportMark& last = batch.Marks.back();
    // Only a retry is a fault; a refusal as the last try shows its answer without one.
    state.Fault = last.State == record::DeliveryState::Pending;
    state.Answer = last.State == record::DeliveryState::Delivered ? std::string() : last.Answer;
  }
  state.NextTryMs = batch.NextTryMs;
  // A record failure during the batch overrides whatever the last try said.
  if (batch.RecordFault) {
    state.Fault = true;
    state.Answer = *batch.RecordFault;
  }
  return state;
}

}  // namespace report
