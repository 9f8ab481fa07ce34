#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "settings/IniName.h"
#include "settings/IniSection.h"

// An INI file in memory: named sections of named entries, read from and written to code
// page 936 text. Sections are unique by name (ASCII letters in either case) and kept in
// name order, which is also the order in which they are written.
class CIniDocument {
 public:
  using Sections = std::map<std::u16string, std::unique_ptr<CIniSection>, ini::NameLess>;

  // Replaces the content with the file's. False, and the document unchanged, when the
  // file cannot be read.
  [[nodiscard]] bool Load(const std::u16string& path);
  // Replaces the file atomically with the document; false when it cannot be written, and
  // then the old file is left as it was.
  [[nodiscard]] bool Save(const std::u16string& path) const;

  // The same as Load and Save, on text instead of a file.
  void Parse(std::u16string_view text);
  std::u16string Format() const;

  void Clear() { sections_.clear(); }
  CIniSection* FindSection(std::u16string_view name) const;
  CIniSection* AddSection(std::u16string_view name);
  const Sections& GetSections() const { return sections_; }

 private:
  void ParseLine(std::u16string_view line, CIniSection*& section);

  Sections sections_;
};
