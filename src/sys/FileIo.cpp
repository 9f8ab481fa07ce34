/*
 * WriteAll loops over partial writes; ReadRegularFile opens without blocking, checks the kind and
 * size of the open file, then reads to the end, checking the limit again for each chunk since the
 * file may have grown after fstat.
 */
#include "sys/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sys/Descriptor.h"

namespace sys {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes ends the loop as a failure, so it cannot spin for ever.
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

std::optional<std::string> ReadRegularFile(const std::string& path, size_t limit) {
  // Without O_NONBLOCK the open itself would wait for a FIFO's writer.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) return std::nullopt;
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0) return std::nullopt;
  if (!S_ISREG(status.st_mode)) {
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return std::nullopt;
  }
  // Checked before reserving, so the reservation never exceeds the limit.
  if (static_cast<unsigned long long>(status.st_size) > limit) {
    errno = EFBIG;
    return std::nullopt;
  }
  std::string content;
  content.reserve(static_cast<size_t>(status.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd.Get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) return content;
    // Content never exceeds the limit, so the subtraction cannot wrap: with limit 100, 90 bytes
    // read and a chunk of 20, 20 > 10 gives EFBIG.
    if (static_cast<size_t>(count) > limit - content.size()) {
      errno = EFBIG;
      return std::nullopt;
    }
    content.append(buffer, static_cast<size_t>(count));
  }
}

}  // namespace sys
