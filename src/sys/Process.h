#pragma once

#include <sys/types.h>

#include <string>

// Facts about processes. No state; any thread.
namespace sys {

// The folder of the running executable as a POSIX name ending with "/"; "./" (the
// working folder, the nearest place there is) when the system cannot tell.
std::string ExecutableFolder();

// Whether a process of that id runs. One this process may not signal runs as well;
// ids of 0 and below name no single process: false.
bool IsProcessAlive(pid_t pid);

}  // namespace sys
