#pragma once

#include <string>
#include <string_view>

// Whole-file reads and writes for the INI stores.
namespace filebytes {

// Reads the whole file. False (and `bytes` untouched) when it cannot be opened or read,
// a folder included.
bool Read(const std::string& path, std::string& bytes);

// Replaces the file's content atomically: the bytes go to a new file in the same folder,
// which is flushed to disk and then renamed over `path`. A failure at any step leaves the
// old file as it was and no temporary file behind. A symbolic link at `path` is followed,
// so the file it names is replaced and the link stays.
bool Replace(const std::string& path, std::string_view bytes);

}  // namespace filebytes
