#pragma once

#include <cstdint>

// WM_UI_UPDATE: the private message from worker threads to the main window
// (WM_USER + 1). Its kind and argument keep their numeric values.
constexpr int WM_UI_UPDATE = 0x401;

enum UiUpdateKind : int {
  UI_LIST = 3,      // argument: LIST_CLEAR, or the address of a MessageLineRecord
  UI_JOB_DONE = 5,  // argument: 0
  UI_REFRESH = 6,   // argument: 0
  UI_RESULT = 7,    // argument: a ResultKind
  UI_LABELS = 8,    // argument: the labels waiting to print
};

constexpr std::intptr_t LIST_CLEAR = 4;

enum ResultKind : std::intptr_t {
  RESULT_SUCCESS = 2,
  RESULT_FAIL = 3,
  RESULT_CLEAR = 4,
};
