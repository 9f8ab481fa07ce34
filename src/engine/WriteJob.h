#pragma once

struct JobContext;

// Provisions the attached device: the loader when needed, every selected item written
// and verified in order, the restart, then the advance of the Auto items and the save.
// The body of the write job thread; true when every step passed.
bool RunWriteJob(JobContext& ctx);
