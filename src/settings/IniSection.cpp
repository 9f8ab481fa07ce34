/*
 * Holds a section's entries in a map keyed and ordered by ini::NameLess; FindEntry, AddEntry and
 * both value accessors all go through it, and SetValue creates a missing entry first.
 */
#include "settings/IniSection.h"

CIniSection::CIniSection(CIniDocument* owner, std::u16string_view name) : owner_(owner), name_(ini::TrimName(name)) {}

CIniEntry* CIniSection::FindEntry(std::u16string_view name) const {
  const auto found = entries_.find(ini::TrimName(name));
  return found == entries_.end() ? nullptr : found->second.get();
}

CIniEntry* CIniSection::AddEntry(std::u16string_view name) {
  // A second add under the same name in another case, such as "key" after "Key", returns the
  // existing entry, which keeps "Key".
  if (CIniEntry* existing = FindEntry(name)) return existing;
  auto entry = std::make_unique<CIniEntry>(this, name);
  CIniEntry* added = entry.get();
  entries_.emplace(added->Name(), std::move(entry));
  return added;
}

std::u16string CIniSection::GetValue(std::u16string_view name) const {
  const CIniEntry* entry = FindEntry(name);
  return entry ? entry->Value() : std::u16string();
}

void CIniSection::SetValue(std::u16string_view name, std::u16string_view value) { AddEntry(name)->SetValue(value); }
