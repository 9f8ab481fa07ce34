#pragma once

#include <string>

namespace record {

// Creates `path` empty, failing when anything is there already (O_EXCL). Its mode is what the
// umask leaves of 0666: the station's programs clear the group bits from their umask, so
// the next operator of the station can write what this one made. SQLite, left to create a
// file, makes it 0644 whatever the umask, and its -wal and -shm take the file's mode.
// False with the reason in `error`; `exists` says whether the reason is a file already there.
// Any thread.
[[nodiscard]] bool CreateNewFile(const std::string& path, std::string& error, bool& exists);

}  // namespace record
