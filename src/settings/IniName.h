#pragma once

#include <string_view>

// Section and entry names of an INI document: trimmed of spaces and tabs only, and
// compared with only the ASCII letters A-Z folded, code unit by code unit as unsigned
// numbers. The comparison decides both which names are one name and the order in which
// a document is written.
namespace ini {

inline std::u16string_view TrimName(std::u16string_view name) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  return name;
}

inline char16_t FoldAsciiLetter(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

struct NameLess {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
      const char16_t x = FoldAsciiLetter(a[i]);
      const char16_t y = FoldAsciiLetter(b[i]);
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};

}  // namespace ini
