#pragma once

struct JobContext;

// Takes and checks the values of the selected items, checks the device and the loader
// file, then starts the write job. On a failed check the operator sees its message (with
// Auto on and no device, nothing at all) and no job starts. Window or monitor thread.
bool PrepareWriteJob(JobContext& ctx);

// Checks the device and the loader file, then starts the read job. Window thread.
bool PrepareReadJob(JobContext& ctx);
