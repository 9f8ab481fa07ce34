/*
 * Decides whether the engineer file can be trusted and, if so, returns its parsed engineers.
 * ReadEngineerFile checks the folder first, then opens the file without following a link. It
 * judges the open descriptor's status against the mode rules, reads exactly that size and parses
 * the text. Every failure becomes an Untrusted result whose message names the file. Only a missing
 * file or folder gives Missing.
 */
#include "access/EngineerFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "sys/Descriptor.h"

namespace lock {
namespace {

// Far above any real list of engineers; a larger file is refused rather than read.
constexpr off_t kMaxFileSize = off_t{1} << 20;

// One check on the file's status: Breaks answers true when the file fails it, and Fault finishes
// the message. The rules are tried in order, and the first one broken is the one told.
struct ModeRule {
  bool (*Breaks)(const struct stat&);
  const char* Fault;
};

// clang-format off
const ModeRule kModeRules[] = {
    {[](const struct stat& s) { return !S_ISREG(s.st_mode); },          "is not a regular file"},
    {[](const struct stat& s) { return s.st_uid != 0; },                "is not owned by root"},
    {[](const struct stat& s) { return (s.st_mode & S_IWGRP) != 0; },   "is writable by its group"},
    {[](const struct stat& s) { return (s.st_mode & S_IWOTH) != 0; },   "is writable by others"},
    {[](const struct stat& s) { return s.st_size > kMaxFileSize; },     "is larger than 1 MiB"},
};
// clang-format on

EngineerFile Untrusted(const std::string& path, const std::string& fault) {
  return {FileTrust::Untrusted, {}, path + " " + fault + ": the station stays locked and nobody can unlock it"};
}

std::optional<std::string> ReadWhole(int fd, off_t size) {
  // Reads exactly the size fstat gave. A read that ends early because the file shrank fails the
  // whole read, and bytes added since are left unread. A size of 0 reads nothing and gives empty
  // text.
  std::string text(static_cast<size_t>(size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    done += static_cast<size_t>(got);
  }
  return text;
}

std::string FolderOf(const std::string& path) {
  // For example, /etc/x/engineers gives /etc/x, /engineers gives /, and a bare name gives the
  // current folder.
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whoever may change the folder may delete the file, and a missing file lifts the lock: the
// folder must be root's and closed to writers but root, as the file is. A missing folder
// holds no file, which is no lock.
std::optional<std::string> FolderFault(const std::string& path) {
  const std::string folder = FolderOf(path);
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return "is in a folder that cannot be checked: " + folder + " (" + std::strerror(errno) + ")";
  }
  if (status.st_uid != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "is in a folder that others than root may change: " + folder;
  }
  return std::nullopt;
}

}  // namespace

EngineerFile ReadEngineerFile(const std::string& path) {
  if (const auto fault = FolderFault(path)) return Untrusted(path, *fault);
  // O_NOFOLLOW makes a symbolic link at the last component fail with ELOOP. O_NONBLOCK keeps the
  // open from waiting on a FIFO, which the regular-file rule then refuses.
  sys::Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid() && errno == ENOENT)
    return {FileTrust::Missing, {}, path + " does not exist: the station has no lock"};
  if (!fd.Valid() && errno == ELOOP) return Untrusted(path, "is a symbolic link");
  if (!fd.Valid()) return Untrusted(path, std::string("cannot be opened (") + std::strerror(errno) + ")");
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0)
    return Untrusted(path, std::string("cannot be read (") + std::strerror(errno) + ")");
  for (const ModeRule& rule : kModeRules) {
    if (rule.Breaks(status)) return Untrusted(path, rule.Fault);
  }
  const std::optional<std::string> text = ReadWhole(fd.Get(), status.st_size);
  if (!text) return Untrusted(path, "cannot be read whole");
  Result<std::vector<Engineer>> engineers = ParseEngineers(*text);
  if (!engineers) return Untrusted(path, "is malformed at " + engineers.error().Message);
  // An empty file parses to no engineers and lands here, trusted but useless for unlocking.
  if (engineers->empty()) {
    return {FileTrust::Trusted, {}, path + " names no engineer: the station is locked and nobody can unlock it"};
  }
  return {FileTrust::Trusted, std::move(engineers).value(), path + " is trusted"};
}

}  // namespace lock
