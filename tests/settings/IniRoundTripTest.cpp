#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>

#include "settings/IniDocument.h"
#include "settings/IniSettingBase.h"
#include "support/TempDir.h"
#include "text/TextCodec.h"

// What a save writes must read back as the same document: load, save, load gives the
// document that was saved, and a second save writes the very same bytes. Tested on the
// file bytes, through the code page, as Load and Save see them.
namespace {

CIniDocument Load(std::string_view bytes) {
  CIniDocument document;
  document.Parse(text::DecodeCp936(bytes));
  return document;
}

std::string Save(const CIniDocument& document) { return text::EncodeCp936(document.Format()); }

// Bytes or code units as text a failure message can show: printable ASCII as it is,
// anything else as its number.
template <typename Char>
std::string Printable(std::basic_string_view<Char> units) {
  std::string out;
  for (const Char unit : units) {
    const auto code = static_cast<std::make_unsigned_t<Char>>(unit);
    if (code >= 0x20 && code < 0x7F && code != '\\') {
      out += static_cast<char>(code);
    } else {
      char number[16];
      std::snprintf(number, sizeof number, sizeof(Char) == 1 ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(code));
      out += number;
    }
  }
  return out;
}

std::string Printable(const std::string& bytes) { return Printable(std::string_view(bytes)); }
std::string Printable(const std::u16string& units) { return Printable(std::u16string_view(units)); }

// Every section and entry with its exact name and value, one per line.
std::string Dump(const CIniDocument& document) {
  std::string dump;
  for (const auto& [sectionName, section] : document.GetSections()) {
    dump += "section <" + Printable(section->Name()) + ">\n";
    for (const auto& [entryName, entry] : section->GetEntries()) {
      dump += "  <" + Printable(entry->Name()) + "> = <" + Printable(entry->Value()) + ">\n";
    }
  }
  return dump;
}

// Load, save, load, save: the second load gives the saved document, the saves are equal.
void ExpectStableRoundTrip(std::string_view file) {
  SCOPED_TRACE(Printable(std::string(file)));
  const CIniDocument first = Load(file);
  const std::string saved = Save(first);
  const CIniDocument second = Load(saved);
  EXPECT_EQ(Dump(second), Dump(first));
  EXPECT_EQ(Printable(Save(second)), Printable(saved));
}

// Bytes that start a two-byte character (0x81, 0xBF, 0xFE), bytes that may follow one
// ("]", "@", 0x80, 0xFF), the bytes of the syntax, and a code page character.
const std::string kHostileFiles[] = {
    "[System]\r\nDSSC=SN000500\r\n[Z\xBF ]\r\nDSSC=SN000001\r\n",
    "[Z\xBF\t]\r\nk=v\r\n",
    "[\xBF ]\r\n[\x81 \t ]\r\n[\xFE  ]\r\n",
    "[a\x81 ] \r\n[A\x81]\r\nk=v\r\n",
    "[s]\r\nk\xBF =v\r\nk\x81\t=v\r\n",
    "[s]\r\nk=v\xBF\r\nj=\xFE\nh=\x81",
    "[s]\r\nk=\xBF \r\nj=\xBF\r\r\n",
    "[\xB3\xC9\xB9\xA6 ]\r\n\xB3\xC9=\xB9\xA6\r\n",
    "[\x80 ]\r\n[\xFF ]\r\n[x\x80\xFF ]\r\n",
    "[s]\r\n[ \xBF]\r\n[\xBF]]\r\n",
    "\xBF[s]\r\n[s\xBF@ ]\r\nk=1\r\n",
};

TEST(IniRoundTrip, HostileFilesReadBackAsSaved) {
  for (const std::string& file : kHostileFiles) ExpectStableRoundTrip(file);
}

// Names and values that end in a byte opening a two-byte character, followed by what the
// writer puts after them: "]" after a section name, "=" after an entry name, the line end
// after a value.
TEST(IniRoundTrip, NamesAndValuesEndingInALeadByteKeepTheirBytes) {
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    const std::string byte(1, static_cast<char>(lead));
    SCOPED_TRACE(lead);
    const CIniDocument document = Load("[Z" + byte + " ]\r\nk" + byte + " =v" + byte + "\r\n");
    const CIniSection* section = document.FindSection(text::DecodeCp936("Z" + byte));
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->GetValue(text::DecodeCp936("k" + byte)), text::DecodeCp936("v" + byte));
    ExpectStableRoundTrip(Save(document));
    EXPECT_EQ(Dump(Load(Save(document))), Dump(document));
    if (HasFailure()) return;
  }
}

// Random edits of the hostile files with the bytes that matter: any document a load gives
// must survive a save and a load unchanged.
TEST(IniRoundTrip, MutatedFilesReadBackAsSaved) {
  static constexpr char kBytes[] = {'[', ']',  '=',    ' ',    '\t',   '\r',   '\n',   ';',    'a',    'Z',
                                    '@', '\0', '\x80', '\x81', '\xBF', '\xB3', '\xC9', '\xFE', '\xFF', '\x5D'};
  std::mt19937 random(936);
  const auto pick = [&](size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); };
  for (int round = 0; round < 4000; ++round) {
    std::string file = kHostileFiles[pick(std::size(kHostileFiles))];
    for (size_t edits = 1 + pick(6); edits > 0; --edits) {
      const size_t at = pick(file.size() + 1);
      const char byte = kBytes[pick(std::size(kBytes))];
      switch (pick(3)) {
        case 0: file.insert(at, 1, byte); break;
        case 1:
          if (at < file.size()) file[at] = byte;
          break;
        default:
          if (at < file.size()) file.erase(at, 1);
          break;
      }
    }
    ExpectStableRoundTrip(file);
    if (HasFailure()) return;
  }
}

// The fault as a station met it: a header lost on the next start merged its stale serial
// number into System, and the Auto range went back to its start.
TEST(IniRoundTrip, ASavedConfigurationStartsWithTheSameSerialNumber) {
  TempDir dir;
  dir.Write("config.ini", "[System]\r\nDSAI=1\r\nDSSC=SN000500\r\n[Z\xBF ]\r\nDSSC=SN000001\r\n");
  const std::u16string path = dir.WidePath() + u"config.ini";
  CIniSettingBase before;
  ASSERT_TRUE(before.Load(path));
  ASSERT_EQ(before.DS.Current, u"SN000500");
  ASSERT_TRUE(before.Save(u""));

  CIniSettingBase after;
  ASSERT_TRUE(after.Load(path));
  EXPECT_EQ(after.DS.Current, u"SN000500");
}

}  // namespace
