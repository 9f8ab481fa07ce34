#pragma once

struct JobContext;

// Reads every selected item from the attached device and shows it in its box; changes
// no setting. The body of the read job thread; true when every step passed.
bool RunReadJob(JobContext& ctx);
