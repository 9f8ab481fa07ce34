#include "record/RecordLocation.h"

#include <filesystem>
#include <system_error>

#include "record/ProductionRecord.h"
#include "sys/Paths.h"
#include "text/TextCodec.h"

namespace record {

namespace {

std::u16string_view Trimmed(std::u16string_view text) {
  const auto first = text.find_first_not_of(u" \t");
  if (first == std::u16string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(u" \t") - first + 1);
}

}  // namespace

std::string StationFolder(const std::string& programFolder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path config = programFolder + "config.ini";
  fs::path folder = programFolder;
  if (fs::is_symlink(config, error)) {
    const fs::path named = fs::read_symlink(config, error);
    if (error) return programFolder;
    folder = (named.is_absolute() ? named : programFolder / named).parent_path();
  }
  folder = fs::canonical(folder, error);
  return error ? programFolder : folder.string() + "/";
}

std::string RecordPath(const std::string& stationFolder, std::u16string_view configuredName) {
  const std::u16string_view trimmed = Trimmed(configuredName);
  const std::string asWritten = text::ToUtf8(trimmed);
  // A server's URI is taken as it stands.
  if (IsServerLocation(asWritten)) return asWritten;
  const std::string name = paths::NativePath(trimmed);
  if (name.empty()) return stationFolder + "production.db";
  return name.front() == '/' ? name : stationFolder + name;
}

std::string UriWithoutPassword(std::string_view uri) {
  std::string shown(uri);
  const auto scheme = shown.find("://");
  if (scheme != std::string::npos) {
    const auto authority = scheme + 3;
    const auto at = shown.find('@', authority);
    const auto path = shown.find_first_of("/?", authority);
    if (at != std::string::npos && (path == std::string::npos || at < path)) {
      const auto colon = shown.find(':', authority);
      if (colon != std::string::npos && colon < at) shown.erase(colon, at - colon);
    }
  }
  // A password given as a parameter: ...?password=secret&...
  for (auto at = shown.find("password="); at != std::string::npos; at = shown.find("password=", at + 1)) {
    if (at == 0 || (shown[at - 1] != '?' && shown[at - 1] != '&')) continue;
    const auto valueStart = at + 9;
    const auto valueEnd = shown.find('&', valueStart);
    shown.replace(valueStart, (valueEnd == std::string::npos ? shown.size() : valueEnd) - valueStart, "***");
  }
  return shown;
}

}  // namespace record
