#pragma once

#include <string>
#include <string_view>

// Wide path names on this platform. Paths may use "\" as well as "/" between names
// (settings files written on other stations do); both mean the folder separator.
namespace paths {

// The file-system name of a wide path: UTF-8, every "\" turned into "/".
std::string NativePath(std::u16string_view path);

// Whether anything (file, folder, ...) exists under the name.
bool Exists(std::u16string_view path);

// Creates one folder; false when it cannot be created (also when it already exists).
bool MakeFolder(std::u16string_view path);

}  // namespace paths
