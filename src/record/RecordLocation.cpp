/*
 * Locates a station's folder and its production record: StationFolder follows one link on
 * config.ini to a canonical folder ending in "/", and RecordPath resolves the configured record
 * name against that folder unless the name is absolute or a server URI.
 */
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
  // For "  a b\t", first is 2 and the last kept index is 4, giving "a b"; a text of only blanks
  // and tabs gives an empty view.
  return text.substr(first, text.find_last_not_of(u" \t") - first + 1);
}

}  // namespace

std::string StationFolder(const std::string& programFolder) {
  namespace fs = std::filesystem;
  std::error_code error;
  // Joined as text, so programFolder must already end in "/".
  const fs::path config = programFolder + "config.ini";
  fs::path folder = programFolder;
  if (fs::is_symlink(config, error)) {
    const fs::path named = fs::read_symlink(config, error);
    if (error) return programFolder;
    folder = (named.is_absolute() ? named : programFolder / named).parent_path();
  }
  folder = fs::canonical(folder, error);
  // Any filesystem error leaves the program folder as given.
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

}  // namespace record
