#pragma once

#include <memory>
#include <string>

class CIniDocument;
class CIniSection;

// An INI-backed store: a document read from one file, and values reached by key.
// A key is "Section:Entry", which also makes that section the current one, or a plain
// entry name, read in the current section.
class CSettingBase {
 public:
  CSettingBase();
  virtual ~CSettingBase();
  CSettingBase(const CSettingBase&) = delete;
  CSettingBase& operator=(const CSettingBase&) = delete;

  // False when the file could not be written (Save) or read (Load).
  [[nodiscard]] virtual bool Save(const std::u16string& path) = 0;
  [[nodiscard]] virtual bool Load(const std::u16string& path) = 0;
  virtual std::u16string GetValue(const char16_t* key);
  virtual std::u16string GetValue(const std::u16string& key);
  virtual bool SetValue(const char16_t* key, const char16_t* value);
  virtual bool SetValue(const std::u16string& key, const std::u16string& value);

  const std::u16string& GetFilePath() const { return filePath_; }

 protected:
  // The first step of every Load: remember the path and read the file into a new
  // document; on failure the store is left without a document.
  [[nodiscard]] bool LoadDocument(const std::u16string& path);

  CIniSection* currentSection_ = nullptr;
  std::unique_ptr<CIniDocument> document_;
  std::u16string filePath_;
};
