/*
 * Loads, looks up and captures the texts of a language INI document. Normal mode reads section:key
 * entries into captions, controls and menus, while capture mode writes the window's own texts into
 * the document and saves it. Lookups by plain key use the section chosen by the last prefixed
 * GetLocalString.
 */
#include "settings/IniLocalLan.h"

#include <string>

#include "port/WindowPort.h"
#include "settings/IniDocument.h"
#include "settings/IniSection.h"
#include "sys/Paths.h"
#include "text/TextCodec.h"

namespace {

// The version shown after the application name in the main window's caption.
constexpr char16_t kVersionSuffix[] = u" V1.1.6";

// Longest texts taken from a window in capture mode.
constexpr size_t kMaxControlText = 255;
constexpr size_t kMaxCaption = 259;

// Joins a prefix and a number, e.g. Key("DIALOG_", 102) gives "DIALOG_102".
std::u16string Key(const char* prefix, int number) { return text::FromAscii(prefix + std::to_string(number)); }

// The entry of one column header of a list view.
std::u16string ColumnKey(int id, int column) { return Key("LISTVIEW_", id) + Key("_Header_", column); }

// The entry prefix of a control kind that has one text.
const char* TextKeyPrefix(ControlKind kind) {
  switch (kind) {
    case ControlKind::Button: return "BUTTON_";
    case ControlKind::Static: return "LABEL_";
    default: return nullptr;
  }
}

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

}  // namespace

CIniLocalLan::CIniLocalLan() = default;
CIniLocalLan::~CIniLocalLan() = default;

bool CIniLocalLan::Load(const std::u16string& path) {
  textSection_ = nullptr;
  // textSection_ is reset, so plain keys find nothing until a prefixed key chooses a section
  // again.
  loaded_ = LoadDocument(path);
  return loaded_;
}

bool CIniLocalLan::Save(const std::u16string& path) {
  if (!path.empty()) filePath_ = path;
  if (filePath_.empty()) return false;
  // Without a loaded document, the folders are made and an empty document is saved, so a capture
  // can write a new file.
  if (!document_) {
    const size_t lastSeparator = filePath_.find_last_of(u"/\\");
    if (lastSeparator != std::u16string::npos && !CreateFolderPath(filePath_.substr(0, lastSeparator))) return false;
    document_ = std::make_unique<CIniDocument>();
  }
  return document_->Save(filePath_);
}

std::u16string CIniLocalLan::GetValue(const std::u16string& key, const std::u16string& defaultText) {
  const std::u16string value = CSettingBase::GetValue(key);
  // The lookup has chosen its section; only a missing entry of a real section reads empty.
  return document_ && currentSection_ && !key.empty() ? value : defaultText;
}

std::u16string CIniLocalLan::GetLocalString(const std::u16string& key) {
  // Before a load the key itself is returned. "LANG:IDS_TEXT_APPNAME" selects LANG for later plain
  // keys, and a missing section leaves textSection_ null, so those read empty.
  if (!loaded_) return key;
  if (!document_) return {};
  const size_t colon = key.find(u':');
  if (colon != std::u16string::npos) textSection_ = document_->FindSection(key.substr(0, colon));
  if (!textSection_ || key.empty()) return {};
  return textSection_->GetValue(colon == std::u16string::npos ? key : key.substr(colon + 1));
}

bool CIniLocalLan::TranslateWindow(WindowPort& window, bool capture, int number, bool mainWindow) {
  const std::u16string titleKey = Key("DIALOG_", number) + u":DIALOG_TITLE";
  if (capture) {
    SetValue(titleKey, window.Caption().substr(0, kMaxCaption));
    window.VisitControls([this](ControlPort& control) { return TranslateControl(control, true); });
    // Save(u"") keeps the stored path; the capture's success is the save's.
    return Save(u"");
  }
  if (!loaded_) return false;
  std::u16string title = GetValue(titleKey);
  // The main window's caption is the application name plus kVersionSuffix, not DIALOG_TITLE.
  if (mainWindow) title = GetLocalString(u"LANG:IDS_TEXT_APPNAME") + kVersionSuffix;
  window.SetCaption(title);
  window.VisitControls([this](ControlPort& control) { return TranslateControl(control, false); });
  return true;
}

bool CIniLocalLan::TranslateControl(ControlPort& control, bool capture) {
  if (control.Id() == 0) return true;
  const ControlKind kind = control.Kind();
  if (kind == ControlKind::Unknown) return false;
  if (const char* prefix = TextKeyPrefix(kind)) {
    const std::u16string key = Key(prefix, control.Id());
    if (capture) {
      SetValue(key, control.Text().substr(0, kMaxControlText));
    } else {
      control.SetText(GetValue(key));
    }
  } else if (kind == ControlKind::ListView) {
    for (int column = 0; column < control.ColumnCount(); ++column) {
      const std::u16string key = ColumnKey(control.Id(), column);
      std::u16string text;
      if (!capture) {
        control.SetColumnText(column, GetValue(key).substr(0, kMaxCaption));
      } else if (control.ColumnText(column, text)) {
        SetValue(key, text.substr(0, kMaxCaption));
      }
    }
  }
  return true;
}

void CIniLocalLan::TranslateMenu(MenuPort* menu, const std::u16string& prefix) {
  if (!menu) return;
  for (int position = 0; position < menu->ItemCount(); ++position) {
    const std::u16string key = prefix + Key("_", position);
    const int command = menu->CommandId(position);
    if (command == 0) continue;
    menu->SetItemText(position, GetValue(key));
    // A submenu's items use this item's key as prefix: "MENU_2" gives "MENU_2_0", "MENU_2_1".
    if (command == -1) TranslateMenu(menu->Submenu(position), key);
  }
}

bool CIniLocalLan::CreateFolderPath(const std::u16string& path) {
  std::u16string folder = path;
  if (!folder.empty() && IsSeparator(folder.back())) folder.pop_back();
  bool creating = false;
  // "a/b/c": "a" exists and is skipped, "a/b" is missing and is made, and from then on every
  // prefix is made without testing.
  for (size_t end = 0; end < folder.size(); ++end) {
    // An empty step (the root before a leading separator, or a doubled separator)
    // names no folder of its own.
    if (!IsSeparator(folder[end]) || end == 0 || IsSeparator(folder[end - 1])) continue;
    const std::u16string prefix = folder.substr(0, end);
    if (!creating && paths::Exists(prefix)) continue;
    creating = true;
    if (!paths::MakeFolder(prefix)) return false;
  }
  return folder.empty() || paths::Exists(folder) || paths::MakeFolder(folder);
}
