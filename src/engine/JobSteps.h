#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "port/MessageLine.h"
#include "text/SafeFormat.h"

struct JobContext;

// The steps and reporting helpers that the write job and the read job share.

// A run-log line, when there is a run log.
void LogA(JobContext& ctx, int32_t level, std::string_view format, std::initializer_list<text::FormatArgA> args = {});

// The text of a language key as a message line.
void Say(JobContext& ctx, const char16_t* key, LineStyle style = LINE_NORMAL);
// The text of a language key used as a format with the given arguments.
void SayFormatted(JobContext& ctx, const char16_t* key, std::initializer_list<text::FormatArg> args,
                  LineStyle style = LINE_NORMAL);

// What a production record's problem stopped: its opening (or its reconnection) or a call.
enum class RecordStep { Open, Write };
// The record's problem (UTF-8, as a failed call or Problem give it) as an error line and a
// run-log line. Any thread.
void ReportRecordProblem(JobContext& ctx, RecordStep step, std::string_view problem);

// A job's first step: empties the message list when it holds any line.
void ClearMessageList(JobContext& ctx);

// Puts the loader into the device unless it already runs one. False when the library
// refused the loader file or the download; the failure has been reported.
[[nodiscard]] bool RunLoaderStep(JobContext& ctx);

// Restarts the device when the settings ask for it. False when the restart failed; the
// failure has been reported.
[[nodiscard]] bool RunRebootStep(JobContext& ctx);

struct ElapsedParts {
  uint64_t Seconds;
  uint64_t Milliseconds;
};
// Whole seconds and the remaining milliseconds of one elapsed time.
ElapsedParts SplitElapsed(std::chrono::milliseconds elapsed);

// The elapsed-time line since the job's start.
void ReportElapsed(JobContext& ctx, std::chrono::steady_clock::time_point start);

// A job's last step. The window stays armed only when keepArmed (Auto mode after a
// write) and the operator did not stop the job, so that the next device is written in
// turn; otherwise it is disarmed as the job ends (the monitor, which starts a device that
// arrived during the job once it sees the end, sees both in one step) and the window is
// told.
void FinishJob(JobContext& ctx, bool keepArmed);

// config.ini could not be saved: an error line and a run-log line, and the window is
// disarmed so that Auto mode writes no further device on values that a restart would hand
// out again. Any thread.
void ReportSaveFailure(JobContext& ctx);

// Whether Auto mode is on, read under the settings lock.
bool AutoMode(JobContext& ctx);
