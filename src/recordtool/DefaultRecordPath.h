#pragma once

#include <string>

// Where the production record of the station whose program lives in `programFolder` is:
// the file that config.ini's [Production] Database= names, else production.db, beside the
// config.ini that the program's folder holds or links to.
std::string DefaultRecordPath(const std::string& programFolder);
