#include "settings/Configuration.h"

#include "settings/DialogTemplates.h"
#include "settings/IniLocalLan.h"
#include "settings/IniSettingBase.h"
#include "sys/AtomicFile.h"
#include "sys/Paths.h"

namespace {

// Stations of another system write "lang\": the name is normalised here, once, and the
// existence test, the load and a capture's save all use that one form.
std::u16string LanguageFilePath(const std::u16string& moduleDir, const CIniSettingBase& settings) {
  return paths::Normalised(moduleDir + settings.LangPath +
                           (settings.SelectedLanguage == 1 ? settings.Lang1File : settings.Lang2File));
}

// A save killed part way leaves its temporary file beside the file; before the file is
// read, no save of this start can be running.
void RemoveSaveLitter(const std::u16string& path) { sys::RemoveStaleTemporaries(paths::NativePath(path)); }

}  // namespace

// Runs on the window's thread before the monitor or any job exists, so the settings
// record is read here without its lock.
bool LoadConfiguration(const std::u16string& moduleDir, CIniSettingBase& settings, CIniLocalLan& language,
                       WindowPort& mainWindow, MenuPort* menu) {
  const std::u16string configPath = moduleDir + u"config.ini";
  RemoveSaveLitter(configPath);
  if (!paths::Exists(configPath) || !settings.Load(configPath)) return false;

  const std::u16string languagePath = LanguageFilePath(moduleDir, settings);
  RemoveSaveLitter(languagePath);
  if (!paths::Exists(languagePath)) return false;
  const bool languageLoaded = language.Load(languagePath);
  // Also without a language table: in capture mode the window's texts are still offered.
  // A capture that cannot be written is a failed start like an unreadable file.
  const bool translated = language.TranslateWindow(mainWindow, settings.Debug, IDD_MAIN, true);
  if (!languageLoaded || !translated) return false;

  if (!settings.Debug) language.TranslateMenu(menu, u"MENU");
  language.GetLocalString(u"LANG:IDS_TEXT_APPNAME");
  return true;
}
