#pragma once

#include <cstdint>
#include <functional>
#include <string>

enum class MessageIcon { Error, Information };

// What the device side (monitor, job preparation, jobs) needs of the main window.
// Every operation may be called from any thread: a call from a worker runs on the
// window's thread and returns when it is done there (a blocking queued call).
class MainWindowPort {
 public:
  virtual ~MainWindowPort() = default;

  virtual std::u16string ControlText(int id) = 0;
  // Sets a control's text and repaints the control at once.
  virtual void SetControlText(int id, const std::u16string& text) = 0;
  // A modal message box owned by the main window; returns when the operator closed it.
  virtual void ShowMessageBox(const std::u16string& text, const std::u16string& caption,
                              MessageIcon icon) = 0;
  // The number of lines in the message list.
  virtual int MessageLineCount() = 0;

  // Posts WM_UI_UPDATE; posts are handled on the window's thread in posting order.
  // Returns false when the update could not be posted.
  virtual bool PostUiUpdate(int kind, std::intptr_t argument) = 0;

  // Called on the window's thread only: waits until done() answers true, serving the
  // window's events meanwhile so that workers' blocking calls into the window complete.
  virtual void WaitServingEvents(const std::function<bool()>& done) = 0;
};
