#pragma once

struct JobContext;

// Both are called by the one caller that holds the claim of a new job (CJobControl's
// OnPress or ClaimArrival), so no other job is prepared or runs meanwhile.

// Takes and checks the values of the selected items, checks the device and the loader
// file, then starts the write job. On a failed check the claim is given up, the operator
// sees its message (with Auto on and no device, nothing at all) and no job starts.
// Window or monitor thread.
[[nodiscard]] bool PrepareWriteJob(JobContext& ctx);

// Checks the device and the loader file, then starts the read job; a failed check gives
// the claim up. Window thread.
[[nodiscard]] bool PrepareReadJob(JobContext& ctx);
