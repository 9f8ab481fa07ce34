#pragma once

#include <string>
#include <string_view>

class CIniSection;

// One "name=value" line of a section. The name is stored trimmed, the value as it stands.
class CIniEntry {
 public:
  CIniEntry(CIniSection* owner, std::u16string_view name);

  CIniSection* Owner() const { return owner_; }
  const std::u16string& Name() const { return name_; }
  const std::u16string& Value() const { return value_; }
  void SetValue(std::u16string_view value) { value_ = value; }

 private:
  CIniSection* owner_;
  std::u16string name_;
  std::u16string value_;
};
