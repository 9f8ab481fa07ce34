#pragma once

#include <string>

// Where the production record of the station whose program lives in `folder` is: the file
// named by "Database=" in the [Production] section of the folder's config.ini (a relative
// name is relative to that folder; "\" is taken for "/"), else production.db in the folder.
std::string DefaultRecordPath(const std::string& folder);

// The folder of the running program (from /proc/self/exe), with a trailing "/"; "./" when
// it cannot be found.
std::string ProgramFolder();
