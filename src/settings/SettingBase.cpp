#include "settings/SettingBase.h"

#include "settings/IniDocument.h"
#include "settings/IniSection.h"

CSettingBase::CSettingBase() = default;
CSettingBase::~CSettingBase() = default;

std::u16string CSettingBase::GetValue(const char16_t* key) { return GetValue(std::u16string(key ? key : u"")); }

std::u16string CSettingBase::GetValue(const std::u16string& key) {
  if (!Document) return {};
  const size_t colon = key.find(u':');
  if (colon != std::u16string::npos) CurrentSection = Document->FindSection(std::u16string_view(key).substr(0, colon));
  if (!CurrentSection || key.empty()) return {};
  return CurrentSection->GetValue(colon == std::u16string::npos ? key : std::u16string_view(key).substr(colon + 1));
}

bool CSettingBase::SetValue(const char16_t* key, const char16_t* value) {
  return SetValue(std::u16string(key ? key : u""), std::u16string(value ? value : u""));
}

bool CSettingBase::SetValue(const std::u16string& key, const std::u16string& value) {
  if (!Document) return false;
  const size_t colon = key.find(u':');
  if (colon != std::u16string::npos) CurrentSection = Document->AddSection(std::u16string_view(key).substr(0, colon));
  if (!CurrentSection || key.empty()) return false;
  CurrentSection->SetValue(colon == std::u16string::npos ? key : std::u16string_view(key).substr(colon + 1), value);
  return true;
}

bool CSettingBase::LoadDocument(const std::u16string& path) {
  FilePath = path;
  // The current section belongs to the document being replaced.
  CurrentSection = nullptr;
  Document = std::make_unique<CIniDocument>();
  if (Document->Load(FilePath)) return true;
  Document.reset();
  return false;
}
