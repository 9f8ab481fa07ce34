#include "app/QtMainWindowPort.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "app/ControlIds.h"
#include "app/DialogControl.h"
#include "app/ItemBoxes.h"
#include "app/ThreadHandover.h"
#include "app/controls/XListBox.h"
#include "port/UiUpdate.h"

// The private message's number above the first user number, as WM_UI_UPDATE is WM_USER + 1.
const QEvent::Type CUiUpdateEvent::kType = static_cast<QEvent::Type>(QEvent::User + (WM_UI_UPDATE - 0x400));

CUiUpdateEvent::CUiUpdateEvent(int kind, std::intptr_t argument) : QEvent(kType), kind_(kind), argument_(argument) {}

CUiUpdateEvent::~CUiUpdateEvent() {
  TakeOver(this);
  TakeRecord();
}

bool CUiUpdateEvent::CarriesRecord() const { return kind_ == UI_LIST && argument_ != LIST_CLEAR && argument_ != 0; }

std::unique_ptr<MessageLineRecord> CUiUpdateEvent::TakeRecord() {
  if (!CarriesRecord()) return nullptr;
  std::unique_ptr<MessageLineRecord> record(reinterpret_cast<MessageLineRecord*>(argument_));
  argument_ = 0;
  return record;
}

namespace {

// How often a wait on the window's thread looks at its condition when no event comes.
constexpr int kWaitPollMilliseconds = 10;

// Tells a worker that its call into the window is over.
class CallCompletion {
 public:
  void Finish() {
    std::lock_guard guard(lock_);
    done_ = true;
    finished_.notify_all();  // under the lock: the waiter owns this object
  }
  void Wait() {
    std::unique_lock guard(lock_);
    finished_.wait(guard, [this] { return done_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable finished_;
  bool done_ = false;
};

// A worker's call, posted to the window's thread. Qt frees it once it was served, or
// unserved when its receiver goes first; either way the waiting worker is let go. The
// hand-over is marked for ThreadSanitizer, which Qt's queue is invisible to.
class CWorkerCallEvent : public QEvent {
 public:
  static const QEvent::Type kType;

  CWorkerCallEvent(const std::function<void()>& work, CallCompletion& completion)
      : QEvent(kType), work_(work), completion_(completion) {}
  ~CWorkerCallEvent() override {
    TakeOver(this);
    completion_.Finish();
  }
  const std::function<void()>& Work() const { return work_; }

 private:
  const std::function<void()>& work_;
  CallCompletion& completion_;
};

const QEvent::Type CWorkerCallEvent::kType = static_cast<QEvent::Type>(QEvent::registerEventType());

class CWorkerCallReceiver : public QObject {
 public:
  explicit CWorkerCallReceiver(std::function<void(const std::function<void()>&)> serve) : serve_(std::move(serve)) {}

  bool event(QEvent* event) override {
    TakeOver(event);
    if (event->type() != CWorkerCallEvent::kType) return QObject::event(event);
    serve_(static_cast<CWorkerCallEvent*>(event)->Work());
    return true;
  }

 private:
  std::function<void(const std::function<void()>&)> serve_;
};

}  // namespace

CQtMainWindowPort::CQtMainWindowPort(QWidget* window, MessageBoxFunction messageBox, QuestionFunction question)
    : window_(window),
      messageBox_(std::move(messageBox)),
      question_(std::move(question)),
      workerCalls_(
          std::make_unique<CWorkerCallReceiver>([this](const std::function<void()>& work) { ServeWorkerCall(work); })) {
  workerCalls_->moveToThread(window->thread());
}

CQtMainWindowPort::~CQtMainWindowPort() = default;

void CQtMainWindowPort::OnWindowThread(const std::function<void()>& work) {
  if (!window_) return;
  if (QThread::currentThread() == window_->thread()) {
    work();
    return;
  }
  CallCompletion completion;
  auto* call = new CWorkerCallEvent(work, completion);
  HandOver(call);
  QCoreApplication::postEvent(workerCalls_.get(), call);
  completion.Wait();
}

void CQtMainWindowPort::ServeWorkerCall(const std::function<void()>& work) {
  ++workerCallDepth_;
  work();
  if (--workerCallDepth_ == 0 && afterWorkerCalls_)
    QMetaObject::invokeMethod(window_, std::exchange(afterWorkerCalls_, {}), Qt::QueuedConnection);
}

void CQtMainWindowPort::AfterWorkerCalls(std::function<void()> then) { afterWorkerCalls_ = std::move(then); }

std::u16string CQtMainWindowPort::ControlText(int id) {
  QString text;
  OnWindowThread([&] {
    if (QWidget* control = FindControl(window_, id)) text = WidgetText(control);
  });
  return text.toStdU16String();
}

void CQtMainWindowPort::SetControlText(int id, const std::u16string& text) {
  OnWindowThread([&] {
    QWidget* control = FindControl(window_, id);
    if (!control) return;
    SetWidgetText(control, QString::fromStdU16String(text));
    control->repaint();
  });
}

std::u16string CQtMainWindowPort::ItemText(ItemId id) { return ControlText(ItemBoxId(id)); }

void CQtMainWindowPort::ShowItemValue(ItemId id, const std::u16string& value) { SetControlText(ItemBoxId(id), value); }

std::u16string CQtMainWindowPort::DeviceState() { return ControlText(IDC_DEVICE_STATE); }

void CQtMainWindowPort::ShowDeviceState(const std::u16string& text) { SetControlText(IDC_DEVICE_STATE, text); }

std::u16string CQtMainWindowPort::LoaderPath() { return ControlText(IDC_LOADER_BOX); }

void CQtMainWindowPort::SetWriteCaption(const std::u16string& caption) { SetControlText(IDC_WRITE, caption); }

void CQtMainWindowPort::ShowMessageBox(const std::u16string& text, const std::u16string& caption, MessageIcon icon) {
  OnWindowThread([&] { messageBox_(text, caption, icon); });
}

bool CQtMainWindowPort::AskYesNo(const std::u16string& text, const std::u16string& caption) {
  bool yes = false;
  OnWindowThread([&] { yes = question_(text, caption); });
  return yes;
}

int CQtMainWindowPort::MessageLineCount() {
  int count = 0;
  OnWindowThread([&] {
    if (auto* list = FindControlAs<CXListBox>(window_, IDC_MESSAGE_LIST)) count = list->LineCount();
  });
  return count;
}

bool CQtMainWindowPort::PostUiUpdate(int kind, std::intptr_t argument) {
  QWidget* window = window_.data();
  if (!window) return false;
  auto* event = new CUiUpdateEvent(kind, argument);
  HandOver(event);
  QCoreApplication::postEvent(window, event);
  return true;
}

void CQtMainWindowPort::WaitServingEvents(const std::function<bool()>& done) {
  // The timer wakes the loop so that a condition that changes without an event is seen.
  QTimer wake;
  wake.start(kWaitPollMilliseconds);
  // The operator's input waits: a button pressed now would start work on a window that
  // is stopping. Message boxes that workers open still take input in their own loops.
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
  }
}
