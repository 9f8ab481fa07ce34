#pragma once

#include <string>
#include <vector>

#include "access/EngineerList.h"

// The engineer file as a station reads it. No state; any thread.
namespace lock {

enum class FileTrust {
  Missing,    // no file: the station has no lock (a bench station)
  Trusted,    // a regular file of root's that only root may write, read and parsed whole
  Untrusted,  // anything else: the station stays locked and nobody can unlock it
};

struct EngineerFile {
  FileTrust Trust = FileTrust::Missing;
  std::vector<Engineer> Engineers;  // Trusted only
  // Untrusted: what is wrong, naming the file ("/etc/quendrix/engineers is writable by its
  // group"). Missing and Trusted: a line that says so, naming the file.
  std::string Message;
};

// Reads the engineer file at `path`. Trusted only when the path itself (not a symbolic link)
// is a regular file owned by uid 0, writable by neither group nor others, and its text parses
// whole (ParseEngineers); checked on the open file, so it cannot be swapped between the check
// and the read. Its folder must be root's and writable by neither group nor others as well
// (else Untrusted, the file there or not): whoever may change the folder may delete the file.
// Missing only when the file, or its folder, does not exist. A trusted file that names nobody
// is Trusted with no engineers, and the message says nobody can unlock.
[[nodiscard]] EngineerFile ReadEngineerFile(const std::string& path);

}  // namespace lock
