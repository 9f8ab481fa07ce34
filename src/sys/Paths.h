#pragma once

#include <string>
#include <string_view>

// Wide path names on this platform. Paths may use "\" as well as "/" between names
// (settings files written on other stations do); both mean the folder separator.
namespace paths {

// The one form in which the system uses a path it was given (config.ini's LangPath,
// language file names and LogPath): every "\" turned into "/". Applied once, where the
// path is read; the settings keep the text as it was written.
std::u16string Normalised(std::u16string_view path);

// The file-system name of a wide path: UTF-8 of its normalised form.
std::string NativePath(std::u16string_view path);

// Whether anything (file, folder, ...) exists under the name.
bool Exists(std::u16string_view path);

// Creates one folder; false when it cannot be created (also when it already exists).
bool MakeFolder(std::u16string_view path);

}  // namespace paths
