#pragma once

#include <string>

struct JobContext;
class CDevAccess;
class CDevAccessLibrary;
class CDeviceMonitor;

// The device side's steps of the main window's start-up and shutdown, called by the
// window in this order after the configuration is loaded.

// An empty LogPath becomes the executable's folder + "Log/" (kept in the settings, so
// the next save writes it). LogDir is LogPath in the form every user of the log folder
// takes (paths::Normalised: "..\Log\" from another system's station is "../Log/"), while
// LogPath keeps the text as written. That one folder is created when nothing exists under
// its name.
void SettleLogFolder(JobContext& ctx);

// Starts the device library with the log folder. True when it is ready; only then does
// the context get the library.
bool InitializeDeviceLibrary(JobContext& ctx, CDevAccess* device);

// The device library did not start (InitializeDeviceLibrary answered false): why, in the
// window's language and with the library's path, as an error line and a run-log line.
// `library`: the library loaded by path, or null for one put in its place, of which only
// the start can have refused. Answers the message box's text: the fixed first line
// (IDS_ERROR_LIBRARY_FAILED), then the cause on the next line. Window thread.
std::u16string ReportDeviceLibraryFailure(JobContext& ctx, const CDevAccessLibrary* library);

// The run log of this start in LogDir (so after SettleLogFolder), unless LogLevel 4
// switches it off; its first line names the window's caption. Before the device library
// starts, so that the run log carries its failure.
void CreateRunLog(JobContext& ctx, const std::u16string& caption);

// Names the station's production record from config.ini's [Production] section (the
// file, production.db beside config.ini by default; the station, the host name by default)
// and opens it. Before the device side starts, so that no job runs unrecorded.
void OpenStationRecord(JobContext& ctx);

// What the opening found, as message lines and run-log lines: each job that never ended,
// or why the record cannot be opened. After the run log was created.
void ReportStationRecord(JobContext& ctx);

// Starting armed (--arm), for unattended stations: only in Auto mode and outside Read mode,
// where being armed means writing each device as it arrives. Arms the window, and a device
// attached already counts as an arrival no job has served, so the monitor writes it at its
// next scan as it writes every arrival. Refused otherwise, with an error line and a run-log
// line. True when armed. After the run log was created and the monitor started; window thread.
[[nodiscard]] bool StartArmed(JobContext& ctx);

// Stops the monitor (when there is one), then any running job, and waits for both; then
// the label sender (StopLabels) and the report sender (StopReports).
// Call on the window's thread before the window's state is released.
void ShutDown(JobContext& ctx, CDeviceMonitor* monitor);
