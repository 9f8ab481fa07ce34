/*
 * Finds the default record path. It takes the station folder from the program's folder, reads
 * [Production] Database= from that folder's config.ini, and hands the name to RecordPath. The name
 * is empty when the file or the section is missing.
 */
#include "recordtool/DefaultRecordPath.h"

#include "record/RecordLocation.h"
#include "settings/IniDocument.h"
#include "settings/IniSection.h"
#include "text/TextCodec.h"

namespace {

std::u16string ConfiguredName(const std::string& folder) {
  CIniDocument config;
  if (!config.Load(text::FromUtf8(folder + "config.ini"))) return {};
  const CIniSection* production = config.FindSection(u"Production");
  return production ? production->GetValue(u"Database") : std::u16string();
}

}  // namespace

std::string DefaultRecordPath(const std::string& programFolder) {
  const std::string station = record::StationFolder(programFolder);
  return record::RecordPath(station, ConfiguredName(station));
}
