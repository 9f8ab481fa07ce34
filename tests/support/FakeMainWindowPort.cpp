/*
 * Records what the device side does to the main window, so tests can check it afterwards. Typed
 * calls become control texts by id through ControlText and SetControlText, which keep each
 * control's latest text and its full history. PostUiUpdate logs every post and unpacks
 * message-line records. Hooks are copied under Lock and called after it is released, so they can
 * call back into the port.
 */
#include "support/FakeMainWindowPort.h"

#include <chrono>
#include <memory>
#include <thread>

#include "app/ItemBoxes.h"
#include "port/MessageLine.h"
#include "port/UiUpdate.h"

namespace {

// AddMessageLine's stamp is "hh:mm:ss mmm", a tab, the text and one blank.
std::u16string Unstamped(const char16_t* stamped) {
  // Example: "12:00:01 123\tReady " loses everything up to and including the tab, then the
  // trailing blank, leaving "Ready"; text without a tab keeps its start.
  std::u16string text(stamped);
  const size_t tab = text.find(u'\t');
  if (tab != std::u16string::npos) text.erase(0, tab + 1);
  if (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

}  // namespace

std::u16string FakeMainWindowPort::ControlText(int id) {
  std::lock_guard guard(Lock);
  // operator[] gives an empty text for a control that was never set, and adds that empty entry to
  // the map.
  return Texts[id];
}

void FakeMainWindowPort::SetControlText(int id, const std::u16string& text) {
  std::function<void(int)> hook;
  {
    std::lock_guard guard(Lock);
    hook = SetTextHook;
  }
  // The hook runs before the text is stored, so while it blocks, the control still holds its old
  // text.
  if (hook) hook(id);
  std::lock_guard guard(Lock);
  Texts[id] = text;
  History[id].push_back(text);
}

std::u16string FakeMainWindowPort::ItemText(ItemId id) { return ControlText(ItemBoxId(id)); }

void FakeMainWindowPort::ShowItemValue(ItemId id, const std::u16string& value) { SetControlText(ItemBoxId(id), value); }

std::u16string FakeMainWindowPort::DeviceState() { return ControlText(IDC_DEVICE_STATE); }

void FakeMainWindowPort::ShowDeviceState(const std::u16string& text) { SetControlText(IDC_DEVICE_STATE, text); }

std::u16string FakeMainWindowPort::LoaderPath() { return ControlText(IDC_LOADER_BOX); }

void FakeMainWindowPort::SetWriteCaption(const std::u16string& caption) { SetControlText(IDC_WRITE, caption); }

void FakeMainWindowPort::ShowMessageBox(const std::u16string& text, const std::u16string& caption, MessageIcon icon) {
  std::lock_guard guard(Lock);
  Boxes.push_back({text, caption, icon});
}

bool FakeMainWindowPort::AskYesNo(const std::u16string& text, const std::u16string& caption) {
  ShowMessageBox(text, caption, MessageIcon::Information);
  return Answer;
}

int FakeMainWindowPort::MessageLineCount() {
  std::lock_guard guard(Lock);
  return ListLines;
}

bool FakeMainWindowPort::PostUiUpdate(int kind, std::intptr_t argument) {
  std::function<void(int, std::intptr_t)> hook;
  Update update{kind, argument, {}};
  {
    std::lock_guard guard(Lock);
    // For UI_LIST the argument is either LIST_CLEAR or a heap MessageLineRecord whose ownership
    // passes to this call.
    if (kind == UI_LIST && argument == LIST_CLEAR) {
      ListLines = 0;
    } else if (kind == UI_LIST) {
      // The record is freed when this block ends, after its style and unstamped text have been
      // copied into the update.
      std::unique_ptr<MessageLineRecord> record(reinterpret_cast<MessageLineRecord*>(argument));
      update.Argument = record->Style;
      update.Text = Unstamped(record->Text);
      update.Line = true;
      ++ListLines;
    }
    Posted.push_back(update);
    hook = PostHook;
  }
  // For a message line the hook gets the line's style, not the record pointer, which is already
  // freed.
  if (hook) hook(kind, update.Argument);
  return true;
}

void FakeMainWindowPort::WaitServingEvents(const std::function<bool()>& done) {
  Serving = true;
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  Serving = false;
}

void FakeMainWindowPort::OnPost(std::function<void(int, std::intptr_t)> hook) {
  std::lock_guard guard(Lock);
  PostHook = std::move(hook);
}

void FakeMainWindowPort::OnSetControlText(std::function<void(int)> hook) {
  std::lock_guard guard(Lock);
  SetTextHook = std::move(hook);
}

std::vector<FakeMainWindowPort::Update> FakeMainWindowPort::Updates() {
  std::lock_guard guard(Lock);
  return Posted;
}

std::vector<FakeMainWindowPort::Update> FakeMainWindowPort::LineUpdates() {
  std::vector<Update> lines;
  for (const Update& update : Updates()) {
    if (update.IsLine()) lines.push_back(update);
  }
  return lines;
}

std::vector<std::u16string> FakeMainWindowPort::Lines() {
  std::vector<std::u16string> lines;
  for (const Update& update : LineUpdates()) lines.push_back(update.Text);
  return lines;
}

std::vector<std::intptr_t> FakeMainWindowPort::Results() {
  std::vector<std::intptr_t> results;
  for (const Update& update : Updates()) {
    if (update.Kind == UI_RESULT) results.push_back(update.Argument);
  }
  return results;
}

int FakeMainWindowPort::CountPosts(int kind, std::intptr_t argument) {
  int count = 0;
  for (const Update& update : Updates()) {
    // Message lines are left out, so a LINE_WARNING line is not counted as a list clear.
    if (update.Kind == kind && update.Argument == argument && !update.IsLine()) ++count;
  }
  return count;
}

std::vector<FakeMainWindowPort::MessageBox> FakeMainWindowPort::MessageBoxes() {
  std::lock_guard guard(Lock);
  return Boxes;
}

std::vector<std::u16string> FakeMainWindowPort::ControlHistory(int id) {
  std::lock_guard guard(Lock);
  return History[id];
}

// Only the logs are emptied; control texts, the message-line count and the hooks stay.
void FakeMainWindowPort::ClearRecords() {
  std::lock_guard guard(Lock);
  Posted.clear();
  Boxes.clear();
  History.clear();
}
