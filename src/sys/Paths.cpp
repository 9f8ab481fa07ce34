/*
 * Every call goes through Normalised and then UTF-8, so callers may pass either separator.
 */
#include "sys/Paths.h"

#include <sys/stat.h>

#include <algorithm>

#include "text/TextCodec.h"

namespace paths {

std::u16string Normalised(std::u16string_view path) {
  std::u16string normalised(path);
  std::replace(normalised.begin(), normalised.end(), u'\\', u'/');
  return normalised;
}

std::string NativePath(std::u16string_view path) { return text::ToUtf8(Normalised(path)); }

bool Exists(std::u16string_view path) {
  struct stat status {};
  // An empty path is refused before it is converted or given to stat.
  return !path.empty() && ::stat(NativePath(path).c_str(), &status) == 0;
}

// The 0777 mode is further reduced by the process's umask.
bool MakeFolder(std::u16string_view path) { return !path.empty() && ::mkdir(NativePath(path).c_str(), 0777) == 0; }

}  // namespace paths
