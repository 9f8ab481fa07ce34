#pragma once

#include <string>

// Folders of the build and the source tree, for tests that run the real binaries.
namespace testpaths {
inline std::string BinDir() { return QUENDRIX_BIN_DIR; }
inline std::string SourceDir() { return QUENDRIX_SOURCE_DIR; }
}  // namespace testpaths
