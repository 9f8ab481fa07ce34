/*
 * Thin wrappers over POSIX calls, each with a fallback instead of an error.
 */
#include "sys/Process.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace sys {

std::string ExecutableFolder() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // A length that fills the buffer may be cut short, so it is refused; readlink adds no
  // terminating zero, hence the length-based string.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return "./";
  const std::string name(buffer, static_cast<size_t>(length));
  const size_t separator = name.rfind('/');
  return separator == std::string::npos ? "./" : name.substr(0, separator + 1);
}

std::string UserName() {
  const uid_t uid = ::geteuid();
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  // No entry for the id gives a zero result with found left null, so both are checked.
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

// Signal 0 only checks for the process; EPERM means it exists but belongs to another user.
bool IsProcessAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

void ShareNewFilesWithGroup() {
  // The umask can only be read by setting it, so it is set to 0 and restored without the group
  // bits: 077 becomes 007.
  const mode_t mask = ::umask(0);
  ::umask(mask & ~static_cast<mode_t>(S_IWGRP | S_IRGRP | S_IXGRP));
}

}  // namespace sys
