#pragma once

#include <sys/types.h>

#include <string>

// Facts about processes. No state; any thread.
namespace sys {

// The folder of the running executable as a POSIX name ending with "/"; "./" (the
// working folder, the nearest place there is) when the system cannot tell.
std::string ExecutableFolder();

// The name of the user this process runs as, for the audit trail of a command line tool;
// the numeric id when the system knows no name for it.
std::string UserName();

// Whether a process of that id runs. One this process may not signal runs as well;
// ids of 0 and below name no single process: false.
bool IsProcessAlive(pid_t pid);

// Lets the group write every file and folder this process creates from now on, whatever
// umask it was started with. A station's folder belongs to the operators' group, and a
// record, lock or run log that one operator creates must stay writable for the next; what
// others may read is the folder's business (the package makes it closed to them).
// Call first thing in main, before any thread starts: the umask is the whole process's.
void ShareNewFilesWithGroup();

}  // namespace sys
