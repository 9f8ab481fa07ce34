#pragma once

#include <string>

// Alters one byte of a closed record file behind SQLite's back, as a disk fault would: the
// first byte of `text` where it first stands in the root page of the index `index` (a small
// index is that one page). Fails the test when the index or the text is not found.
void DamageIndexEntry(const std::string& path, const std::string& index, const std::string& text);
