#include "app/QtMainWindowPort.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <utility>

#include "app/DialogControl.h"
#include "app/controls/XListBox.h"
#include "app/ControlIds.h"
#include "app/ItemBoxes.h"
#include "port/UiUpdate.h"

// The private message's number above the first user number, as WM_UI_UPDATE is WM_USER + 1.
const QEvent::Type CUiUpdateEvent::kType = static_cast<QEvent::Type>(QEvent::User + (WM_UI_UPDATE - 0x400));

CUiUpdateEvent::CUiUpdateEvent(int kind, std::intptr_t argument)
    : QEvent(kType), kind_(kind), argument_(argument) {}

CUiUpdateEvent::~CUiUpdateEvent() { TakeRecord(); }

bool CUiUpdateEvent::CarriesRecord() const {
  return kind_ == UI_LIST && argument_ != LIST_CLEAR && argument_ != 0;
}

std::unique_ptr<MessageLineRecord> CUiUpdateEvent::TakeRecord() {
  if (!CarriesRecord()) return nullptr;
  std::unique_ptr<MessageLineRecord> record(reinterpret_cast<MessageLineRecord*>(argument_));
  argument_ = 0;
  return record;
}

namespace {

// How often a wait on the window's thread looks at its condition when no event comes.
constexpr int kWaitPollMilliseconds = 10;

}  // namespace

CQtMainWindowPort::CQtMainWindowPort(QWidget* window, MessageBoxFunction messageBox)
    : window_(window), messageBox_(std::move(messageBox)) {}

void CQtMainWindowPort::OnWindowThread(const std::function<void()>& work) {
  if (!window_) return;
  if (QThread::currentThread() == window_->thread()) {
    work();
  } else {
    QMetaObject::invokeMethod(window_, [this, &work] { ServeWorkerCall(work); }, Qt::BlockingQueuedConnection);
  }
}

void CQtMainWindowPort::ServeWorkerCall(const std::function<void()>& work) {
  ++workerCalls_;
  work();
  if (--workerCalls_ == 0 && afterWorkerCalls_)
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

void CQtMainWindowPort::ShowMessageBox(const std::u16string& text, const std::u16string& caption,
                                       MessageIcon icon) {
  OnWindowThread([&] { messageBox_(text, caption, icon); });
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
