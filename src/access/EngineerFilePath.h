#pragma once

#include <string>

namespace lock {

// Where stations read and quendrix-access writes the engineer file: fixed when the program
// is built (QUENDRIX_ENGINEER_FILE), never taken from the environment or the settings, so
// that nobody without root can point a station at a missing file and so lift its lock.
// Any thread.
std::string EngineerFilePath();

}  // namespace lock
