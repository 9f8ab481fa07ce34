/*
 * Stamps message-list lines and hands them to the window. The current local time is read with
 * milliseconds and put in front of the text, and the line is copied into a heap record, cut to
 * fit. The record's address is then posted as UI_LIST.
 */
#include "port/MessageLine.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>

#include "port/MainWindowPort.h"
#include "port/UiUpdate.h"
#include "text/SafeFormat.h"

std::u16string StampMessageLine(int hour, int minute, int second, int millisecond, const std::u16string& text) {
  return text::SafeFormat(u"%02d:%02d:%02d %03d\t%s ", {hour, minute, second, millisecond, text});
}

void AddMessageLine(MainWindowPort& window, const std::u16string& text, LineStyle style) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // This is the millisecond within the current second: an epoch count ending in ...123456 gives
  // 456.
  const int millisecond =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&seconds, &local);

  auto record = std::make_unique<MessageLineRecord>();
  record->Style = style;
  const std::u16string line = StampMessageLine(local.tm_hour, local.tm_min, local.tm_sec, millisecond, text);
  // The length is at most 259 characters, which leaves room for the terminating zero written
  // below.
  const size_t length = std::min<size_t>(line.size(), MessageLineRecord::kTextCapacity - 1);
  std::copy_n(line.data(), length, record->Text);
  record->Text[length] = u'\0';

  // If the post fails, the unique_ptr still owns the record and frees it on return; only a
  // successful post hands it over.
  if (window.PostUiUpdate(UI_LIST, reinterpret_cast<std::intptr_t>(record.get()))) {
    record.release();  // the window frees it after adding the line
  }
}
