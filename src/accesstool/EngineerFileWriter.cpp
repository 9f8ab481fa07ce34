/*
 * Writes the engineer file through a temporary file and a rename. The text goes into a fresh file
 * beside the target, which gets its owner and mode before any byte is written, is synced, and only
 * then is renamed over the path. Readers therefore see either the old file or the whole new one.
 * Every failure after the temporary exists goes through Abandon, which unlinks it.
 */
#include "accesstool/EngineerFileWriter.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sys/Descriptor.h"
#include "sys/FileIo.h"

namespace {

constexpr mode_t kFileMode = 0640;
constexpr mode_t kFolderMode = 0755;
// The operators' group: their stations read the file through it.
constexpr char kStationGroup[] = "quendrix";

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // For example, "file" gives ".", "/file" gives "/", and "a/b/file" gives "a/b".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

gid_t StationGroup() {
  const group* entry = ::getgrnam(kStationGroup);
  // Without a group entry the file goes to group 0.
  return entry ? entry->gr_gid : 0;
}

std::string Fault(const std::string& what, const std::string& path) {
  return "cannot " + what + " " + path + " (" + std::strerror(errno) + ")";
}

// Removes the unfinished new file and returns the failure, keeping errno's message.
std::optional<std::string> Abandon(const std::string& temporary, std::string fault) {
  ::unlink(temporary.c_str());
  return fault;
}

}  // namespace

std::optional<std::string> WriteEngineerFile(const std::string& path, std::string_view text) {
  const std::string folder = FolderOf(path);
  // Set again after mkdir, which the umask narrows: the stations' group must reach the file.
  const bool made = ::mkdir(folder.c_str(), kFolderMode) == 0;
  if (!made && errno != EEXIST) return Fault("create the folder", folder);
  if (made && ::chmod(folder.c_str(), kFolderMode) != 0) return Fault("set the mode of", folder);
  // The process id makes the name differ per process. O_EXCL fails on a leftover of the same name
  // instead of reusing it, and O_NOFOLLOW refuses a symbolic link there.
  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  sys::Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.Valid()) return Fault("create", temporary);
  if (::fchown(fd.Get(), 0, StationGroup()) != 0) {
    return Abandon(temporary, Fault("give to root", temporary) + ": run quendrix-access as root (sudo)");
  }
  if (::fchmod(fd.Get(), kFileMode) != 0) return Abandon(temporary, Fault("set the mode of", temporary));
  if (!sys::WriteAll(fd.Get(), text) || ::fsync(fd.Get()) != 0) return Abandon(temporary, Fault("write", temporary));
  if (!fd.Close()) return Abandon(temporary, Fault("write", temporary));
  if (::rename(temporary.c_str(), path.c_str()) != 0) return Abandon(temporary, Fault("replace", path));
  // Syncing the folder makes the rename itself durable. A failure here is ignored, since the new
  // file is already in place.
  sys::Descriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.Valid()) ::fsync(folderFd.Get());
  return std::nullopt;
}
