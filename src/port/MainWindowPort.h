#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "items/ItemId.h"

enum class MessageIcon { Error, Information };

// What the device side (monitor, job preparation, jobs) needs of the main window.
// Every operation may be called from any thread: a call from a worker runs on the
// window's thread and returns when it is done there (a blocking queued call).
class MainWindowPort {
 public:
  virtual ~MainWindowPort() = default;

  // The text in an item's box (typed or scanned by the operator, or shown by a job).
  virtual std::u16string ItemText(ItemId id) = 0;
  // Shows a value in an item's box and repaints the box at once.
  virtual void ShowItemValue(ItemId id, const std::u16string& value) = 0;
  // The device-state line as the monitor left it, and a new text for it.
  virtual std::u16string DeviceState() = 0;
  virtual void ShowDeviceState(const std::u16string& text) = 0;
  // The loader file chosen in the loader box.
  virtual std::u16string LoaderPath() = 0;
  // The Write button's caption.
  virtual void SetWriteCaption(const std::u16string& caption) = 0;
  // A modal message box owned by the main window; returns when the operator closed it.
  virtual void ShowMessageBox(const std::u16string& text, const std::u16string& caption, MessageIcon icon) = 0;
  // A modal question with Yes and No (No the default) owned by the main window; true for Yes.
  virtual bool AskYesNo(const std::u16string& text, const std::u16string& caption) = 0;
  // The number of lines in the message list.
  virtual int MessageLineCount() = 0;

  // Posts WM_UI_UPDATE; posts are handled on the window's thread in posting order.
  // Returns false when the update could not be posted.
  virtual bool PostUiUpdate(int kind, std::intptr_t argument) = 0;

  // Called on the window's thread only: waits until done() answers true, serving the
  // window's events meanwhile so that workers' blocking calls into the window complete.
  virtual void WaitServingEvents(const std::function<bool()>& done) = 0;
};
