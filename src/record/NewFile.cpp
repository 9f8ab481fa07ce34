/*
 * Creates a file exclusively with O_EXCL, closes it at once, and reports any failure with errno's
 * text.
 */
#include "record/NewFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace record {

bool CreateNewFile(const std::string& path, std::string& error, bool& exists) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // Set before the failure check, so success also clears it.
  exists = file < 0 && errno == EEXIST;
  if (file < 0) return error = "cannot create " + path + ": " + strerror(errno), false;
  close(file);
  return true;
}

}  // namespace record
