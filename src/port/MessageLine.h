#pragma once

#include <cstdint>
#include <string>

class MainWindowPort;

// The style of a message line; it decides the line's colours in the message list.
enum LineStyle : int32_t {
  LINE_NORMAL = 0,
  LINE_NOTE = 1,
  LINE_SUCCESS = 2,  // a device found complete: nothing to write
  LINE_ERROR = 3,    // also every value other than 0 to 4
  LINE_WARNING = 4,  // works, but not as safely as it should: amber
};

// One line on its way to the message list, freed by the window that receives it.
struct MessageLineRecord {
  static constexpr int kTextCapacity = 260;  // 259 characters and the terminating zero
  int32_t Style = LINE_NORMAL;
  char16_t Text[kTextCapacity] = {};
};

// Stamps the text with the local time ("hh:mm:ss mmm", a tab, the text, a blank) and
// posts it as UI_LIST to the window. Callable from any thread. A text that does not fit
// the record is cut to 259 characters.
void AddMessageLine(MainWindowPort& window, const std::u16string& text, LineStyle style);

// The stamped text of a line, as AddMessageLine builds it, before any cut.
std::u16string StampMessageLine(int hour, int minute, int second, int millisecond, const std::u16string& text);
