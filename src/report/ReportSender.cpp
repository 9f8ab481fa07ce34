#include "report/ReportSender.h"

#include <algorithm>

#include "record/ProductionRecord.h"
#include "record/UtcTime.h"
#include "report/ReportDocument.h"

namespace report {
namespace {

// Reports read from the record per round; the next round reads on.
constexpr int kPage = 50;

record::DeliveryState StateOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::Delivered: return record::DeliveryState::Delivered;
    case Outcome::Retry: return record::DeliveryState::Pending;
    case Outcome::Refused: return record::DeliveryState::Failed;
  }
  return record::DeliveryState::Pending;
}

}  // namespace

CReportSender::CReportSender(std::function<record::CProductionRecord*()> record,
                             std::unique_ptr<CReportTransport> transport, Options options)
    : record_(std::move(record)), transport_(std::move(transport)), options_(std::move(options)) {}

CReportSender::~CReportSender() { Stop(); }

void CReportSender::Start() {
  finished_ = false;
  thread_ = std::thread([this] { Run(); });
}

void CReportSender::Wake() {
  std::lock_guard lock(mutex_);
  woken_ = true;
  wake_.notify_all();
}

void CReportSender::RequestStop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
}

void CReportSender::Stop() {
  RequestStop();
  if (thread_.joinable()) thread_.join();
}

bool CReportSender::Stopping() {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void CReportSender::Run() {
  RunRounds();
  finished_ = true;
}

void CReportSender::RunRounds() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (stopping_) return;
      woken_ = false;
    }
    const SenderState state = Round();
    options_.OnState(state);
    std::unique_lock lock(mutex_);
    const auto ready = [&] { return stopping_ || woken_; };
    // A report due later is waited for; a record that failed is asked again after a pause;
    // with nothing pending only a job's end (or the end, or the idle pause) starts the next
    // round.
    if (state.NextTryMs) {
      wake_.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(0, *state.NextTryMs - options_.NowMs())), ready);
    } else if (state.Fault) {
      wake_.wait_for(lock, options_.RecordPause, ready);
    } else if (options_.IdlePause.count() > 0) {
      wake_.wait_for(lock, options_.IdlePause, ready);
    } else {
      wake_.wait(lock, ready);
    }
  }
}

SenderState CReportSender::Round() {
  SenderState state;
  record::CProductionRecord* record = record_();
  if (!record) return state;
  bool more = true;
  while (more && !Stopping()) {
    auto pending = record->ListPendingReports(options_.Endpoint, kPage);
    if (!pending) {
      state.Fault = true;
      state.Answer = pending.error().Message;
      return state;
    }
    more = !pending->empty();
    for (const record::PendingReport& report : *pending) {
      if (!SendOne(*record, report, state)) {
        more = false;
        break;
      }
    }
  }
  if (auto backlog = record->CountReports(options_.Endpoint)) {
    state.Backlog = *backlog;
  } else if (!state.Fault) {
    state.Fault = true;
    state.Answer = backlog.error().Message;
  }
  return state;
}

bool CReportSender::SendOne(record::CProductionRecord& record, const record::PendingReport& pending,
                            SenderState& state) {
  const record::ReportDelivery& delivery = pending.Delivery;
  if (!delivery.NextAttempt.empty()) {
    const std::optional<int64_t> due = utctime::ParseIso(delivery.NextAttempt);
    if (due && *due > options_.NowMs()) {
      state.NextTryMs = *due;
      return false;
    }
  }
  auto label = record.LabelOf(delivery.Job);
  if (!label) {
    state.Fault = true;
    state.Answer = label.error().Message;
    return false;
  }
  const DeliveryOutcome outcome = transport_->Deliver(delivery.Job, ReportDocument(pending.Job, *label));
  const int64_t nextMs = options_.NowMs() + RetryDelay(delivery.Attempts + 1, outcome.RetryAfter).count();
  const std::string next = outcome.Kind == Outcome::Retry ? utctime::FormatIso(nextMs) : std::string();
  if (auto marked = record.MarkReport(delivery.Job, delivery.Endpoint, StateOf(outcome.Kind), outcome.Answer, next);
      !marked) {
    state.Fault = true;
    state.Answer = marked.error().Message;
    return false;
  }
  state.Fault = outcome.Kind == Outcome::Retry;
  state.Answer = outcome.Kind == Outcome::Delivered ? std::string() : outcome.Answer;
  if (outcome.Kind == Outcome::Refused) {
    state.Refused.push_back("job " + std::to_string(delivery.Job) + ": " + outcome.Answer);
  }
  if (outcome.Kind != Outcome::Retry) return true;
  state.NextTryMs = nextMs;
  return false;
}

}  // namespace report
