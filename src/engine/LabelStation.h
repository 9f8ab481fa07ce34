#pragma once

struct JobContext;

// The station's label printing, started and stopped with the window.

// Reads config.ini's [Label] section and, when labels are on, makes passes leave a label
// in the record and starts the label sender (JobContext::Labels), which prints at once what
// an earlier run left pending. A wrong key or template turns labels off with an error line
// and a run-log line. The sender's rounds show in the window: the pending count in the
// counters area (UI_LABELS), an amber line when the printer's answer changes to a fault,
// an error line for a label that cannot be made. After ReportStationRecord; window thread.
void StartLabels(JobContext& ctx);

// Stops the sender, if any, while serving the window's events (it may be calling the
// window). Window thread, before the record goes.
void StopLabels(JobContext& ctx);
