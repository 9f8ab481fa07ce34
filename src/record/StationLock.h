#pragma once

#include <string>

#include "record/Result.h"

namespace record {

// A record file opened for the station's lock, and whether the lock was taken (false:
// another process holds it). The caller closes File, which releases the lock; while the
// process has an SQLite connection to the file, only after closing that, since closing any
// descriptor of a file drops every POSIX lock the process holds on it, SQLite's included.
struct StationLockFile {
  int File = -1;
  bool Locked = false;
};

// Opens the record file at `path` and tries the lock that keeps a record file to one
// station at a time, without waiting. The lock is flock()'s: apart from the POSIX locks
// SQLite takes, and bound to the file itself whatever link or name a second station opens
// it by. Fails (Unreachable) only when the file does not open. Any thread.
Result<StationLockFile> TryStationLock(const std::string& path);

}  // namespace record
