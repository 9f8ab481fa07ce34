/*
 * Reads the four [Label] keys of the station's config.ini as UTF-8, with every key empty when the
 * file does not load or has no such section.
 */
#include "recordtool/ConfiguredLabel.h"

#include "settings/IniDocument.h"
#include "settings/IniSection.h"
#include "text/TextCodec.h"

label::LabelKeys ConfiguredLabelKeys(const std::string& stationFolder) {
  CIniDocument config;
  if (!config.Load(text::FromUtf8(stationFolder + "config.ini"))) return {};
  const CIniSection* section = config.FindSection(u"Label");
  if (!section) return {};
  const auto key = [&](const char16_t* name) { return text::ToUtf8(section->GetValue(name)); };
  return {key(u"Printer"), key(u"Template"), key(u"Copies"), key(u"Enabled")};
}
