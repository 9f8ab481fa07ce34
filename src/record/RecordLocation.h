#pragma once

#include <string>
#include <string_view>

namespace record {

// The station's folder, with a trailing "/": the program's folder, or, when config.ini
// there is a link (a packaged station keeps its files elsewhere), the folder of the file
// that link names, followed no further. The record stands in the station folder; the
// settings may lie one more link away, in a folder of their own (a packaged station keeps
// them where saving by renaming is allowed, apart from the record's sticky folder).
std::string StationFolder(const std::string& programFolder);

// Where a station's record is: the name given by [Production] Database= (a "\" is taken
// for "/", blanks around it are dropped, and a relative name counts from the station
// folder), or production.db in the station folder when none is given. A server's URI
// (postgresql://...) is returned as written.
std::string RecordPath(const std::string& stationFolder, std::u16string_view configuredName);

}  // namespace record
