/*
 * Builds an entry with its name trimmed and an empty value.
 */
#include "settings/IniEntry.h"

#include "settings/IniName.h"

CIniEntry::CIniEntry(CIniSection* owner, std::u16string_view name) : owner_(owner), name_(ini::TrimName(name)) {}
