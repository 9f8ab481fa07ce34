/*
 * Maps wide paths to UTF-8 names with forward slashes and passes them to POSIX stat and mkdir; an
 * empty path is refused before either call.
 */
#include "settings/Paths.h"

#include <sys/stat.h>

#include <algorithm>

#include "text/TextCodec.h"

namespace paths {

std::string NativePath(std::u16string_view path) {
  std::string native = text::ToUtf8(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

bool Exists(std::u16string_view path) {
  struct stat status {};
  return !path.empty() && ::stat(NativePath(path).c_str(), &status) == 0;
}

bool MakeFolder(std::u16string_view path) { return !path.empty() && ::mkdir(NativePath(path).c_str(), 0777) == 0; }

}  // namespace paths
