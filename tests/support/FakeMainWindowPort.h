#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "port/MainWindowPort.h"

// A window port that records what the device side does to the window: control texts,
// message boxes and posted updates, in order. Callable from any thread. Message line
// records are copied and freed on arrival, as the real window frees them.
class FakeMainWindowPort : public MainWindowPort {
 public:
  struct Update {
    int Kind;
    std::intptr_t Argument;  // for a message line: LineStyle of the line
    std::u16string Text;     // a message line's text without its time stamp
    // A message line rather than the list's clearing: the style alone cannot tell, as an
    // amber line's LINE_WARNING has LIST_CLEAR's value.
    bool Line = false;
    bool IsLine() const { return Line; }
  };
  struct MessageBox {
    std::u16string Text;
    std::u16string Caption;
    MessageIcon Icon;
  };

  // The typed calls land on the main window's control ids, as the real window's do, so
  // that tests look at a box or the state line by its id.
  std::u16string ItemText(ItemId id) override;
  void ShowItemValue(ItemId id, const std::u16string& value) override;
  std::u16string DeviceState() override;
  void ShowDeviceState(const std::u16string& text) override;
  std::u16string LoaderPath() override;
  void SetWriteCaption(const std::u16string& caption) override;
  void ShowMessageBox(const std::u16string& text, const std::u16string& caption, MessageIcon icon) override;
  // Recorded as a message box with the Information icon; answers as SetAnswer says (No
  // unless told).
  bool AskYesNo(const std::u16string& text, const std::u16string& caption) override;
  void SetAnswer(bool yes) { Answer = yes; }
  int MessageLineCount() override;
  bool PostUiUpdate(int kind, std::intptr_t argument) override;
  void WaitServingEvents(const std::function<bool()>& done) override;

  // Runs on every post after it was recorded, on the posting thread (for example to do
  // what the window does on UI_JOB_DONE). A message line arrives with its style.
  void OnPost(std::function<void(int kind, std::intptr_t argument)> hook);
  // Runs inside SetControlText, before the text is stored (for example to block a
  // worker inside a call into the window).
  void OnSetControlText(std::function<void(int id)> hook);

  // A control's text, as the operator or a typed call left it.
  std::u16string ControlText(int id);
  void SetControlText(int id, const std::u16string& text);

  std::vector<Update> Updates();
  std::vector<std::u16string> Lines();   // message-line texts, in posting order
  std::vector<Update> LineUpdates();     // message lines with their style
  std::vector<std::intptr_t> Results();  // arguments of UI_RESULT posts
  int CountPosts(int kind, std::intptr_t argument);
  std::vector<MessageBox> MessageBoxes();
  // Every text a control was given, oldest first.
  std::vector<std::u16string> ControlHistory(int id);
  void ClearRecords();
  // True while a WaitServingEvents call is waiting (the window's thread would serve
  // workers' calls meanwhile).
  bool IsServingEvents() const { return Serving; }

 private:
  std::mutex Lock;
  std::map<int, std::u16string> Texts;
  std::map<int, std::vector<std::u16string>> History;
  std::vector<Update> Posted;
  std::vector<MessageBox> Boxes;
  int ListLines = 0;
  std::function<void(int, std::intptr_t)> PostHook;
  std::function<void(int)> SetTextHook;
  std::atomic<bool> Serving{false};
  std::atomic<bool> Answer{false};
};
