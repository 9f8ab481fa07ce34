#include "settings/Configuration.h"

#include "settings/DialogTemplates.h"
#include "settings/IniLocalLan.h"
#include "settings/IniSettingBase.h"
#include "settings/Paths.h"

namespace {

std::u16string LanguageFilePath(const std::u16string& moduleDir, const CIniSettingBase& settings) {
  return moduleDir + settings.LangPath + (settings.Selected == 1 ? settings.Lang1File : settings.Lang2File);
}

}  // namespace

// Runs on the window's thread before the monitor or any job exists, so the settings
// record is read here without its lock.
bool LoadConfiguration(const std::u16string& moduleDir, CIniSettingBase& settings, CIniLocalLan& language,
                       WindowPort& mainWindow, MenuPort* menu) {
  const std::u16string configPath = moduleDir + u"config.ini";
  if (!paths::Exists(configPath) || !settings.Load(configPath)) return false;

  const std::u16string languagePath = LanguageFilePath(moduleDir, settings);
  if (!paths::Exists(languagePath)) return false;
  const bool languageLoaded = language.Load(languagePath);
  // Also without a language table: in capture mode the window's texts are still offered.
  language.TranslateWindow(mainWindow, settings.Debug, IDD_MAIN, true);
  if (!languageLoaded) return false;

  if (!settings.Debug) language.TranslateMenu(menu, u"MENU");
  language.GetLocalString(u"LANG:IDS_TEXT_APPNAME");
  return true;
}
