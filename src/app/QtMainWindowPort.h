#pragma once

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "port/MainWindowPort.h"
#include "port/MessageLine.h"

// WM_UI_UPDATE as a Qt event: the kind and argument keep their numeric values. A UI_LIST
// update that carries a line owns its record, so a line still queued when its window
// goes is freed with the event instead of being lost.
class CUiUpdateEvent : public QEvent {
 public:
  static const QEvent::Type kType;

  CUiUpdateEvent(int kind, std::intptr_t argument);
  ~CUiUpdateEvent() override;

  int Kind() const { return kind_; }
  std::intptr_t Argument() const { return argument_; }
  // The line record of a UI_LIST update, handed over to the receiver; null otherwise.
  std::unique_ptr<MessageLineRecord> TakeRecord();

 private:
  bool CarriesRecord() const;

  int kind_;
  std::intptr_t argument_;
};

// The main window as the device side sees it, over a Qt window whose controls carry
// their ids (TagControl). Calls from worker threads run on the window's thread and wait
// for it there; calls on the window's thread run directly.
class CQtMainWindowPort : public MainWindowPort {
 public:
  using MessageBoxFunction =
      std::function<void(const std::u16string& text, const std::u16string& caption, MessageIcon icon)>;

  using QuestionFunction = std::function<bool(const std::u16string& text, const std::u16string& caption)>;

  // The message box and the question are the window's own (it decides how they are shown).
  CQtMainWindowPort(QWidget* window, MessageBoxFunction messageBox, QuestionFunction question);
  ~CQtMainWindowPort() override;

  std::u16string ItemText(ItemId id) override;
  void ShowItemValue(ItemId id, const std::u16string& value) override;
  std::u16string DeviceState() override;
  void ShowDeviceState(const std::u16string& text) override;
  std::u16string LoaderPath() override;
  void SetWriteCaption(const std::u16string& caption) override;
  void ShowMessageBox(const std::u16string& text, const std::u16string& caption, MessageIcon icon) override;
  bool AskYesNo(const std::u16string& text, const std::u16string& caption) override;
  int MessageLineCount() override;
  bool PostUiUpdate(int kind, std::intptr_t argument) override;
  void WaitServingEvents(const std::function<bool()>& done) override;

  // Window thread. True while the window's thread runs a call that a worker waits for;
  // a message box keeps such a call open while the window serves other events.
  bool ServesWorkerCall() const { return workerCallDepth_ > 0; }
  // Window thread. Posts `then` to the window once the last worker call it serves has
  // returned; a later request replaces one still waiting.
  void AfterWorkerCalls(std::function<void()> then);

 private:
  // A tagged control's text, read or set on the window's thread; setting repaints it.
  std::u16string ControlText(int id);
  void SetControlText(int id, const std::u16string& text);
  // Runs work on the window's thread and waits for it; a worker is let go unserved when
  // the window went first.
  void OnWindowThread(const std::function<void()>& work);
  void ServeWorkerCall(const std::function<void()>& work);

  QPointer<QWidget> window_;
  MessageBoxFunction messageBox_;
  QuestionFunction question_;
  std::unique_ptr<QObject> workerCalls_;  // receives workers' calls on the window's thread
  int workerCallDepth_ = 0;               // window thread only
  std::function<void()> afterWorkerCalls_;
};
