#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whole-file replacement that never leaves a half-written file, and the clean-up after a
// process that died during one. File names are POSIX names (UTF-8, "/" between names).
// Any thread; two replacements of one file must not run at the same time.
namespace sys {

// Replaces the file's content atomically: the bytes go to a new file beside it, named
// "<name>.tmp-<PID>-<N>", which is flushed to disk and then renamed over `path`. A failure
// at any step leaves the old file as it was and no temporary file behind; errno then tells
// why. A symbolic link at `path` is followed, so the file it names is replaced and the
// link stays. The replacement keeps the old file's mode (and owner, where permitted).
// Anything in place of the file that is not a regular file (a folder, FIFO, device) is
// left alone: false.
[[nodiscard]] bool ReplaceFile(const std::string& path, std::string_view bytes);

// Removes the temporary files that ReplaceFile leaves beside `path` when its process is
// killed part way: regular files named exactly "<name>.tmp-<PID>-<N>" (decimal numbers)
// whose process no longer runs. A live process's temporary file is never touched. Follows
// a link at `path` as ReplaceFile does. Returns how many files were removed.
size_t RemoveStaleTemporaries(const std::string& path);

}  // namespace sys
