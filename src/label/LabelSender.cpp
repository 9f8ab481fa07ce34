#include "label/LabelSender.h"

#include "record/ProductionRecord.h"

namespace label {
namespace {

// Labels read from the record per round; the next round reads on.
constexpr int kPage = 50;

}  // namespace

CLabelSender::CLabelSender(std::function<record::CProductionRecord*()> record, std::unique_ptr<CLabelPrinter> printer,
                           std::unique_ptr<const CLabelForm> form, Options options)
    : record_(std::move(record)), printer_(std::move(printer)), form_(std::move(form)), options_(std::move(options)) {}

CLabelSender::~CLabelSender() { Stop(); }

void CLabelSender::Start() {
  finished_ = false;
  thread_ = std::thread([this] { Run(); });
}

void CLabelSender::Wake() {
  std::lock_guard lock(mutex_);
  woken_ = true;
  wake_.notify_all();
}

void CLabelSender::RequestStop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
}

void CLabelSender::Stop() {
  RequestStop();
  if (thread_.joinable()) thread_.join();
}

void CLabelSender::Run() {
  RunRounds();
  finished_ = true;
}

void CLabelSender::RunRounds() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (stopping_) return;
      woken_ = false;
    }
    const SenderState state = Round();
    options_.OnState(state);
    if (state.PrinterFault) options_.OnRetryPause(options_.RetryPause);
    std::unique_lock lock(mutex_);
    // With nothing left to try, only a new pass (or the end) starts the next round.
    const auto ready = [&] { return stopping_ || woken_; };
    if (state.PrinterFault) {
      wake_.wait_for(lock, options_.RetryPause, ready);
    } else {
      wake_.wait(lock, ready);
    }
  }
}

SenderState CLabelSender::Round() {
  SenderState state;
  record::CProductionRecord* record = record_();
  if (!record) return state;
  for (;;) {
    auto pending = record->ListPendingLabels(kPage);
    if (!pending) return {0, true, pending.error().Message, std::move(state.Failed)};
    state.Pending = static_cast<int64_t>(pending->size());
    if (pending->empty()) return state;
    for (const record::PendingLabel& label : *pending) {
      if (!PrintOne(*record, label, state)) return state;
    }
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return state;
    }
  }
}

bool CLabelSender::PrintOne(record::CProductionRecord& record, const record::PendingLabel& pending,
                            SenderState& state) {
  const FilledDocument filled = form_->Document(pending.Job);
  const PrintAnswer answer =
      filled ? printer_->Print(filled.Document, options_.Copies) : PrintAnswer{PrinterState::Silent, filled.Problem};
  const auto next = answer.Printed() ? record::LabelState::Printed
                    : filled         ? record::LabelState::Pending
                                     : record::LabelState::Failed;
  if (auto marked = record.MarkLabel(pending.Label.Id, next, answer.Answer); !marked) {
    state.PrinterFault = true;
    state.Answer = marked.error().Message;
    return false;
  }
  if (next == record::LabelState::Pending) {
    state.PrinterFault = true;
    state.Answer = answer.Answer;
    return false;
  }
  if (next == record::LabelState::Failed) state.Failed.push_back(filled.Problem);
  --state.Pending;
  return true;
}

}  // namespace label
