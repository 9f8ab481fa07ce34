/*
 * Opens the record read-only only to hold an flock on it; a lock held elsewhere gives Locked
 * false, and only a failed open is an error.
 */
#include "record/StationLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

namespace record {

Result<StationLockFile> TryStationLock(const std::string& path) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    return Failure(ErrorKind::Unreachable, "cannot open the production record " + path + ": " + strerror(errno));
  }
  return StationLockFile{file, flock(file, LOCK_EX | LOCK_NB) == 0};
}

}  // namespace record
