#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "settings/IniEntry.h"
#include "settings/IniName.h"

class CIniDocument;

// A named section: at most one entry per name (ASCII letters in either case), kept in
// name order. An entry keeps the letter case of the name it was first created with.
class CIniSection {
 public:
  using Entries = std::map<std::u16string, std::unique_ptr<CIniEntry>, ini::NameLess>;

  CIniSection(CIniDocument* owner, std::u16string_view name);

  CIniDocument* Owner() const { return owner_; }
  const std::u16string& Name() const { return name_; }
  const Entries& GetEntries() const { return entries_; }

  CIniEntry* FindEntry(std::u16string_view name) const;
  CIniEntry* AddEntry(std::u16string_view name);
  // The value of the entry, or the empty string when there is none.
  std::u16string GetValue(std::u16string_view name) const;
  void SetValue(std::u16string_view name, std::u16string_view value);

 private:
  CIniDocument* owner_;
  std::u16string name_;
  Entries entries_;
};
