/*
 * Hands out the engineer file's path, a string compiled in.
 */
#include "access/EngineerFilePath.h"

namespace lock {

std::string EngineerFilePath() { return QUENDRIX_ENGINEER_FILE; }

}  // namespace lock
