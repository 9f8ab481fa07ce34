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
  UI_REPORTS = 9,   // argument: ReportBacklogArgument
};

// UI_REPORTS' argument: the reports waiting to be delivered and those that failed for good,
// each held to kMaxReportFigure.
constexpr int64_t kMaxReportFigure = 0x7fffffff;
static_assert(sizeof(std::intptr_t) == 8, "UI_REPORTS carries two figures in its argument");
constexpr std::intptr_t ReportBacklogArgument(int64_t waiting, int64_t failed) {
  const auto held = [](int64_t figure) {
    return figure < 0 ? 0 : figure > kMaxReportFigure ? kMaxReportFigure : figure;
  };
  return static_cast<std::intptr_t>(held(failed) << 32 | held(waiting));
}
constexpr int64_t ReportsWaiting(std::intptr_t argument) { return argument & kMaxReportFigure; }
constexpr int64_t ReportsFailed(std::intptr_t argument) { return argument >> 32; }

constexpr std::intptr_t LIST_CLEAR = 4;

enum ResultKind : std::intptr_t {
  RESULT_SUCCESS = 2,
  RESULT_FAIL = 3,
  RESULT_CLEAR = 4,
};
