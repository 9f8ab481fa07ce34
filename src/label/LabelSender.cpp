/*
 * Runs the sender's rounds on its worker thread: the worker calls RoundAndWait, which runs Round,
 * reports the state and answers the wait before the next round. Round reads pending labels a page
 * at a time and hands each to PrintOne, which fills the form, prints it and marks the label
 * printed, pending or failed. A label left pending, or a mark the record refuses, stops the round
 * with PrinterFault set, so later labels wait behind it.
 */
#include "label/LabelSender.h"

#include "record/ProductionRecord.h"

namespace label {
namespace {

// Labels read from the record per round; the next round reads on.
constexpr int kPage = 50;

}  // namespace

CLabelSender::CLabelSender(std::function<record::CProductionRecord*()> record, std::unique_ptr<CLabelPrinter> printer,
                           std::unique_ptr<const CLabelForm> form, Options options)
    : record_(std::move(record)),
      printer_(std::move(printer)),
      form_(std::move(form)),
      options_(std::move(options)),
      worker_([this] { return RoundAndWait(); }) {}

CLabelSender::~CLabelSender() { Stop(); }

std::optional<std::chrono::milliseconds> CLabelSender::RoundAndWait() {
  const SenderState state = Round();
  options_.OnState(state);
  // With nothing left to try, only a new pass (or the end) starts the next round.
  if (!state.PrinterFault) return std::nullopt;
  options_.OnRetryPause(options_.RetryPause);
  return options_.RetryPause;
}

SenderState CLabelSender::Round() {
  SenderState state;
  record::CProductionRecord* record = record_();
  // With no open record the state is empty and has no fault, so no timed retry follows.
  if (!record) return state;
  for (;;) {
    auto pending = record->ListPendingLabels(kPage);
    // A listing failure counts as a fault: Pending reads 0, the record's message becomes Answer,
    // and labels already failed this round are kept.
    if (!pending) return {0, true, pending.error().Message, std::move(state.Failed)};
    // Pending starts at this page's size and drops by one per label done, so it counts what the
    // page still holds.
    state.Pending = static_cast<int64_t>(pending->size());
    if (pending->empty()) return state;
    for (const record::PendingLabel& label : *pending) {
      if (!PrintOne(*record, label, state)) return state;
    }
    if (worker_.StopRequested()) return state;
  }
}

bool CLabelSender::PrintOne(record::CProductionRecord& record, const record::PendingLabel& pending,
                            SenderState& state) {
  // A form that cannot make the label gives a Silent answer carrying its problem, and the printer
  // is not called.
  const FilledDocument filled = form_->Document(pending.Job);
  const PrintAnswer answer =
      filled ? printer_->Print(filled.Document, options_.Copies) : PrintAnswer{PrinterState::Silent, filled.Problem};
  // Failed only when the form could not make the label, since a retry would not help; a made label
  // the printer did not take stays Pending.
  const auto next = answer.Printed() ? record::LabelState::Printed
                    : filled         ? record::LabelState::Pending
                                     : record::LabelState::Failed;
  if (auto marked = record.MarkLabel(pending.Label.Id, next, answer.Answer); !marked) {
    state.PrinterFault = true;
    state.Answer = marked.error().Message;
    return false;
  }
  // A label left pending ends the round so no later label overtakes it.
  if (next == record::LabelState::Pending) {
    state.PrinterFault = true;
    state.Answer = answer.Answer;
    return false;
  }
  // A failed label leaves the queue with its problem kept for the window, and the round goes on.
  if (next == record::LabelState::Failed) state.Failed.push_back(filled.Problem);
  --state.Pending;
  return true;
}

}  // namespace label
