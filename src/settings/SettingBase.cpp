/*
 * Reads and writes "section:name" keys in the loaded document; a key with a colon selects the
 * section, and a plain key reuses the section last selected, so callers must order their keys.
 */
#include "settings/SettingBase.h"

#include "settings/IniDocument.h"
#include "settings/IniSection.h"

CSettingBase::CSettingBase() = default;
CSettingBase::~CSettingBase() = default;

std::u16string CSettingBase::GetValue(const char16_t* key) { return GetValue(std::u16string(key ? key : u"")); }

std::u16string CSettingBase::GetValue(const std::u16string& key) {
  if (!document_) return {};
  const size_t colon = key.find(u':');
  if (colon != std::u16string::npos)
    currentSection_ = document_->FindSection(std::u16string_view(key).substr(0, colon));
  if (!currentSection_ || key.empty()) return {};
  return currentSection_->GetValue(colon == std::u16string::npos ? key : std::u16string_view(key).substr(colon + 1));
}

bool CSettingBase::SetValue(const char16_t* key, const char16_t* value) {
  return SetValue(std::u16string(key ? key : u""), std::u16string(value ? value : u""));
}

bool CSettingBase::SetValue(const std::u16string& key, const std::u16string& value) {
  if (!document_) return false;
  const size_t colon = key.find(u':');
  // SetValue creates the section as well: "System:Debug" adds [System] and then its entry Debug.
  if (colon != std::u16string::npos) currentSection_ = document_->AddSection(std::u16string_view(key).substr(0, colon));
  if (!currentSection_ || key.empty()) return false;
  currentSection_->SetValue(colon == std::u16string::npos ? key : std::u16string_view(key).substr(colon + 1), value);
  return true;
}

bool CSettingBase::LoadDocument(const std::u16string& path) {
  filePath_ = path;
  // The current section belongs to the document being replaced.
  currentSection_ = nullptr;
  document_ = std::make_unique<CIniDocument>();
  if (document_->Load(filePath_)) return true;
  // A failed load leaves no document, so every later get reads empty and every set fails.
  document_.reset();
  return false;
}
