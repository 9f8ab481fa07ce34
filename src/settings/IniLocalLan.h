#pragma once

#include <string>

#include "settings/SettingBase.h"

class ControlPort;
class WindowPort;
class MenuPort;

// The language table: the selected language file in memory, the texts of its keys, and
// the translation of windows and menus (or, in capture mode, the recording of a
// window's texts into the file).
class CIniLocalLan : public CSettingBase {
 public:
  CIniLocalLan();
  ~CIniLocalLan() override;

  [[nodiscard]] bool Load(const std::u16string& path) override;
  [[nodiscard]] bool Save(const std::u16string& path) override;
  using CSettingBase::GetValue;
  using CSettingBase::SetValue;
  virtual std::u16string GetValue(const std::u16string& key, const std::u16string& defaultText);

  // The text of a language key; the key itself while no file is loaded. Any thread.
  std::u16string GetLocalString(const std::u16string& key);
  bool IsLoaded() const { return loaded_; }

  // Window thread only. False when no file is loaded, or in capture mode when the
  // captured texts could not be saved to the file.
  [[nodiscard]] bool TranslateWindow(WindowPort& window, bool capture, int number, bool mainWindow);
  void TranslateMenu(MenuPort* menu, const std::u16string& prefix);

  static bool CreateFolderPath(const std::u16string& path);

 private:
  // Records (capture) or shows one control's texts; false stops the visit of the
  // remaining controls.
  bool TranslateControl(ControlPort& control, bool capture);

  CIniSection* textSection_ = nullptr;
  bool loaded_ = false;
};
