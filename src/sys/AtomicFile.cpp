#include "sys/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>

#include "sys/Descriptor.h"
#include "sys/FileIo.h"
#include "sys/Process.h"

namespace sys {
namespace {

constexpr std::string_view kTemporaryInfix = ".tmp-";

// The file a path stands for: the target of a symbolic link, or the path itself.
std::string FinalPath(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TemporaryName(const std::string& path, unsigned serial) {
  return path + std::string(kTemporaryInfix) + std::to_string(::getpid()) + "-" + std::to_string(serial);
}

// A decimal number as TemporaryName writes it: digits only, no leading zero.
template <typename Number>
std::optional<Number> CanonicalNumber(std::string_view digits) {
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  Number value{};
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.front() == '-') return std::nullopt;
  return value;
}

// The process id in a name "<name>.tmp-<PID>-<N>" of `name`'s temporary files, or nothing.
std::optional<pid_t> TemporaryOwner(std::string_view entry, std::string_view name) {
  if (entry.size() <= name.size() + kTemporaryInfix.size() || entry.substr(0, name.size()) != name ||
      entry.substr(name.size(), kTemporaryInfix.size()) != kTemporaryInfix) {
    return std::nullopt;
  }
  const std::string_view numbers = entry.substr(name.size() + kTemporaryInfix.size());
  const size_t dash = numbers.find('-');
  if (dash == std::string_view::npos || !CanonicalNumber<unsigned>(numbers.substr(dash + 1))) return std::nullopt;
  const std::optional<pid_t> owner = CanonicalNumber<pid_t>(numbers.substr(0, dash));
  return owner && *owner > 0 ? owner : std::nullopt;
}

// A new file beside `path` that no one else has; -1 when none can be created.
int CreateSibling(const std::string& path, std::string& name) {
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = TemporaryName(path, serial++);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Nothing, or a regular file: what may be replaced.
bool IsReplaceable(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return errno == ENOENT;
  if (S_ISREG(status.st_mode)) return true;
  errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
  return false;
}

// The replacement keeps the mode and owner of the file it replaces.
void CopyAttributes(int fd, const std::string& original) {
  struct stat old {};
  if (::stat(original.c_str(), &old) != 0) return;
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Only a privileged process can give a file away; otherwise it stays the saver's own.
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) {
    // The replacement then has the saver's default mode, which still lets it be read.
  }
}

void SyncFolder(const std::string& folder) {
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Valid()) ::fsync(fd.Get());
}

// Removes the temporary file and gives errno back the cause of the failure.
bool Abandon(const std::string& temporary) {
  const int cause = errno;
  ::unlink(temporary.c_str());
  errno = cause;
  return false;
}

struct FolderCloser {
  void operator()(DIR* folder) const { ::closedir(folder); }
};

}  // namespace

bool ReplaceFile(const std::string& path, std::string_view bytes) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  const std::string target = FinalPath(path);
  if (!IsReplaceable(target)) return false;
  std::string temporary;
  Descriptor fd(CreateSibling(target, temporary));
  if (!fd.Valid()) return false;
  CopyAttributes(fd.Get(), target);
  if (!WriteAll(fd.Get(), bytes) || ::fsync(fd.Get()) != 0) return Abandon(temporary);
  if (!fd.Close() || ::rename(temporary.c_str(), target.c_str()) != 0) return Abandon(temporary);
  SyncFolder(FolderOf(target));
  return true;
}

size_t RemoveStaleTemporaries(const std::string& path) {
  if (path.empty()) return 0;
  const std::string target = FinalPath(path);
  const std::string folder = FolderOf(target);
  const std::string name = NameOf(target);
  if (name.empty()) return 0;  // a folder's name: no file of it is ever replaced
  const std::unique_ptr<DIR, FolderCloser> listing(::opendir(folder.c_str()));
  if (!listing) return 0;
  const int folderFd = ::dirfd(listing.get());
  size_t removed = 0;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::optional<pid_t> owner = TemporaryOwner(entry->d_name, name);
    if (!owner || IsProcessAlive(*owner)) continue;
    struct stat status {};
    if (::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) continue;
    if (::unlinkat(folderFd, entry->d_name, 0) == 0) ++removed;
  }
  return removed;
}

}  // namespace sys
