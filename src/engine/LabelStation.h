#pragma once

#include "label/LabelSetup.h"

struct JobContext;

// Per exchange with the printer: connecting, the status asked before, the one after.
constexpr int kLabelPrinterTimeoutMs = 3000;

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

// config.ini's [Label] as the station reads it, a relative Template= counting from the
// station folder. `asked`: a print the engineer asked for (a reprint, a test label), which
// Enabled= does not turn off. Any thread (takes the settings lock briefly).
[[nodiscard]] label::LabelSetup ReadStationLabelSetup(JobContext& ctx, bool asked);
