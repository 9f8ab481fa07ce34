#include "app/WorkerCall.h"

#include <QEventLoop>
#include <QMetaObject>

#include "app/ThreadHandover.h"

CWorkerCall::~CWorkerCall() {
  Wait();
  if (thread_) thread_->wait();
}

bool CWorkerCall::Run(Work work) {
  if (busy_) return false;
  if (thread_) thread_->wait();  // its answer ran: the thread is ending, if not gone
  busy_ = true;
  thread_.reset(QThread::create([this, work = std::move(work)] {
    auto answer = std::make_shared<std::function<void()>>(work());
    HandOver(answer.get());
    QMetaObject::invokeMethod(
        window_,
        [this, answer] {
          TakeOver(answer.get());
          Answered(*answer);
        },
        Qt::QueuedConnection);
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
