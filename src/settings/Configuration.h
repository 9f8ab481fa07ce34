#pragma once

#include <string>

class CIniLocalLan;
class CIniSettingBase;
class MenuPort;
class WindowPort;

// The main window's start-up step for settings and language: loads moduleDir +
// "config.ini", then the language file it selects (moduleDir + LangPath + Lang1File or
// Lang2File, joined as they stand), translates the main window (dialog 102) and, unless
// Debug captures the window's texts instead, its menu (may be null); finally makes LANG
// the section of every later lookup by a plain key. The language file's name is used with
// every "\" as "/" (paths::Normalised). Temporary files that a killed save left beside
// config.ini or the language file are removed first (only those of ended processes).
// False when config.ini or the language file is missing, unreadable or not a regular file
// (a FIFO, a device, one beyond 64 MB), or when Debug's capture cannot be written to the
// language file: the program cannot run on.
bool LoadConfiguration(const std::u16string& moduleDir, CIniSettingBase& settings, CIniLocalLan& language,
                       WindowPort& mainWindow, MenuPort* menu);
