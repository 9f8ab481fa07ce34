#pragma once

struct JobContext;

// The station's reports to the factory's systems, started and stopped with the window.

// Reads config.ini's [Report] section and, when reports are on, makes every write job's
// result leave a report in the record for the endpoint and starts the report sender
// (JobContext::Reports), which first sends what an earlier run left pending. A wrong key or
// an unreadable token file turns reports off with an error line and a run-log line. The
// sender's rounds show in the window: the backlog in the counters area (UI_REPORTS), an
// amber line when the receiver's answer changes to a fault, an error line for each report
// the receiver refused. After ReportStationRecord; window thread.
void StartReports(JobContext& ctx);

// Stops the sender, if any, while serving the window's events (it may be calling the
// window). Window thread, before the record goes.
void StopReports(JobContext& ctx);
