#include "app/WorkerCall.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

#include "app/ThreadHandover.h"

namespace {

// A worker's answer on its way to the window's thread. Posted as an event of its own rather
// than a queued functor: Qt deletes a functor's slot object on whichever thread drops the
// last reference, where ThreadSanitizer sees a race it cannot order; an event is deleted by
// the thread that received it.
class CAnswerEvent : public QEvent {
 public:
  explicit CAnswerEvent(std::function<void()> answer) : QEvent(Kind()), Answer(std::move(answer)) {}
  static QEvent::Type Kind() {
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
  }
  const std::function<void()> Answer;
};

}  // namespace

// Lives on the window's thread and hands each answer to its worker call there.
class CWorkerAnswers : public QObject {
 public:
  CWorkerAnswers(CWorkerCall& call, QObject* window) : call_(call) { moveToThread(window->thread()); }

  bool event(QEvent* event) override {
    if (event->type() != CAnswerEvent::Kind()) return QObject::event(event);
    TakeOver(event);
    call_.Answered(static_cast<CAnswerEvent*>(event)->Answer);
    return true;
  }

 private:
  CWorkerCall& call_;
};

CWorkerCall::CWorkerCall(QObject* window) : answers_(std::make_unique<CWorkerAnswers>(*this, window)) {}

CWorkerCall::~CWorkerCall() {
  Wait();
  if (thread_) thread_->wait();
}

bool CWorkerCall::Run(Work work) {
  if (busy_) return false;
  if (thread_) thread_->wait();  // its answer ran: the thread is ending, if not gone
  busy_ = true;
  thread_.reset(QThread::create([this, work = std::move(work)] {
    auto* event = new CAnswerEvent(work());
    HandOver(event);
    QCoreApplication::postEvent(answers_.get(), event);
  }));
  thread_->start();
  return true;
}

void CWorkerCall::Answered(const std::function<void()>& answer) {
  busy_ = false;
  answer();
  if (waiting_) waiting_->quit();
}

void CWorkerCall::Wait() {
  if (!busy_) return;
  QEventLoop loop;
  waiting_ = &loop;
  loop.exec();
  waiting_ = nullptr;
}
