#include "settings/IniDocument.h"

#include <optional>

#include "sys/AtomicFile.h"
#include "sys/FileIo.h"
#include "text/TextCodec.h"

namespace {

constexpr std::u16string_view kLineEnd = u"\r\n";

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

std::u16string_view TrimLeadingBlanks(std::u16string_view line) {
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  return line;
}

std::u16string_view TrimTrailingLineEnds(std::u16string_view line) {
  while (!line.empty() && IsLineEnd(line.back())) line.remove_suffix(1);
  return line;
}

// "[name]", possibly followed by blanks: the text between the brackets, or nothing.
bool HeaderName(std::u16string_view line, std::u16string_view& name) {
  if (line.empty() || line.front() != u'[') return false;
  size_t last = line.size() - 1;
  while (last > 0 && (IsBlank(line[last]) || IsLineEnd(line[last]))) --last;
  if (last == 0 || line[last] != u']') return false;
  name = line.substr(1, last - 1);
  return true;
}

}  // namespace

bool CIniDocument::Load(const std::u16string& path) {
  const std::optional<std::string> bytes = sys::ReadRegularFile(text::ToUtf8(path));
  if (!bytes) return false;
  Clear();
  Parse(text::DecodeCp936(*bytes));
  return true;
}

bool CIniDocument::Save(const std::u16string& path) const {
  return sys::ReplaceFile(text::ToUtf8(path), text::EncodeCp936(Format()));
}

void CIniDocument::Parse(std::u16string_view text) {
  CIniSection* section = nullptr;
  while (!text.empty()) {
    const size_t end = text.find(u'\n');
    ParseLine(text.substr(0, end), section);
    text.remove_prefix(end == std::u16string_view::npos ? text.size() : end + 1);
  }
}

void CIniDocument::ParseLine(std::u16string_view line, CIniSection*& section) {
  line = TrimTrailingLineEnds(TrimLeadingBlanks(line));
  if (line.empty()) return;
  std::u16string_view name;
  if (HeaderName(line, name)) {
    section = AddSection(name);
    return;
  }
  const size_t equals = line.find(u'=');
  // Lines without "=" or starting with it are comments or noise; entries before the
  // first header belong to no section.
  if (equals == std::u16string_view::npos || equals == 0 || !section) return;
  section->SetValue(line.substr(0, equals), line.substr(equals + 1));
}

// A section name whose last byte would pair with "]" into one character is written with a
// blank before the bracket, which the reader trims: the header reads back as the same
// name instead of being lost. The other places where text meets the syntax need nothing:
// neither "=" nor the carriage return can be the second byte of a character.
std::u16string CIniDocument::Format() const {
  std::u16string out;
  for (const auto& [sectionName, section] : sections_) {
    const std::u16string_view close = text::Cp936JoinsNext(section->Name(), ']') ? u" ]" : u"]";
    out.append(u"[").append(section->Name()).append(close).append(kLineEnd);
    for (const auto& [entryName, entry] : section->GetEntries()) {
      out.append(entry->Name()).append(u"=").append(entry->Value()).append(kLineEnd);
    }
  }
  return out;
}

CIniSection* CIniDocument::FindSection(std::u16string_view name) const {
  const auto found = sections_.find(ini::TrimName(name));
  return found == sections_.end() ? nullptr : found->second.get();
}

CIniSection* CIniDocument::AddSection(std::u16string_view name) {
  if (CIniSection* existing = FindSection(name)) return existing;
  auto section = std::make_unique<CIniSection>(this, name);
  CIniSection* added = section.get();
  sections_.emplace(added->Name(), std::move(section));
  return added;
}
