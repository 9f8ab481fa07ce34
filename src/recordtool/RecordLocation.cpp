/*
 * Works out where the production record lives and which folder the running program is in. The
 * record's name comes from "Database=" under [Production] in the folder's config.ini, trimmed of
 * spaces and tabs and turned into a native path. When there is no such name, production.db in that
 * folder is used.
 */
#include "recordtool/RecordLocation.h"

#include <unistd.h>

#include <climits>

#include "settings/IniDocument.h"
#include "settings/IniSection.h"
#include "sys/Paths.h"
#include "text/TextCodec.h"

namespace {

// Strips only spaces and tabs from both ends; an all-blank value gives an empty string. For
// example, u"  data/p.db\t" gives u"data/p.db".
std::u16string Trimmed(std::u16string_view text) {
  const auto first = text.find_first_not_of(u" \t");
  if (first == std::u16string_view::npos) return {};
  return std::u16string(text.substr(first, text.find_last_not_of(u" \t") - first + 1));
}

std::string ConfiguredName(const std::string& folder) {
  CIniDocument config;
  // An unloadable config.ini or a missing [Production] section yields an empty name, which makes
  // the caller fall back to production.db.
  if (!config.Load(text::FromUtf8(folder + "config.ini"))) return {};
  const CIniSection* production = config.FindSection(u"Production");
  return production ? paths::NativePath(Trimmed(production->GetValue(u"Database"))) : std::string();
}

}  // namespace

std::string DefaultRecordPath(const std::string& folder) {
  const std::string name = ConfiguredName(folder);
  if (name.empty()) return folder + "production.db";
  // A leading '/' keeps the name as an absolute path; otherwise it is joined to the folder. For
  // example, folder "/opt/q/" with "data/p.db" gives "/opt/q/data/p.db".
  return name.front() == '/' ? name : folder + name;
}

std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink does not add a terminating NUL, so the string below is built from the returned
  // length.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "./";
  const std::string program(path, static_cast<size_t>(length));
  return program.substr(0, program.rfind('/') + 1);
}
