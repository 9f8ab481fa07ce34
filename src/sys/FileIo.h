#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Whole-buffer writes and whole-file reads on POSIX file names (UTF-8, "/" between
// names). They keep no state and may run on any thread.
namespace sys {

// Far above any settings, language or state file of this system: a file beyond it is
// refused rather than read until memory runs out.
inline constexpr size_t kMaxReadSize = size_t{64} << 20;

// Writes every byte, going on after short writes and interrupted calls. False at the
// first write that fails or writes nothing; errno then tells why.
[[nodiscard]] bool WriteAll(int fd, std::string_view bytes);

// The whole content of a regular file of at most `limit` bytes. Anything else gives
// nothing, with errno telling why: what open gives (ENOENT for a missing file, ...),
// EISDIR for a folder, EINVAL for a FIFO, device or socket (never waited on, never read),
// EFBIG for a file beyond the limit (also one that grows beyond it while it is read).
[[nodiscard]] std::optional<std::string> ReadRegularFile(const std::string& path, size_t limit = kMaxReadSize);

}  // namespace sys
