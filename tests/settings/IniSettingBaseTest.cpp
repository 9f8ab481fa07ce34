/*
 * Tests CIniSettingBase, which loads a code page 936 config.ini into typed fields and writes them
 * back with Save. The fields cover language, system flags, five items reached through
 * Item(ItemId), production, label and report settings. Numbers are parsed, saturated and clamped
 * on load. A save writes the keys it owns, sorts sections and entries, and keeps every other key
 * and section it read. The fixture writes config.ini into a temporary folder. Save(u"") writes
 * back to the path last loaded, so a successful Load must come first. Guard() holds the settings'
 * lock across a change and its save.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "settings/IniDocument.h"
#include "settings/IniSettingBase.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"
#include "text/TextCodec.h"

namespace {

// Collects the file's lines as a set, without CR and blank lines, so a comparison ignores order,
// blank lines and duplicates and looks only at which lines are present.
std::set<std::string> LineSet(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.insert(line);
  }
  return lines;
}

// Joins lines with a CRLF after each one, the form a save writes.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

class IniSettingBaseTest : public ::testing::Test {
 protected:
  // The file is rewritten before each load, so a test can reload the same settings_ object with
  // new content.
  bool LoadText(const std::string& bytes) {
    dir_.Write("config.ini", bytes);
    return settings_.Load(Path());
  }
  std::u16string Path() const { return dir_.WidePath() + u"config.ini"; }
  // Save(u"") targets the path of the last Load, and its bytes are then read back from disk.
  std::string Saved() {
    EXPECT_TRUE(settings_.Save(u""));
    return dir_.Read("config.ini");
  }

  TempDir dir_;
  CIniSettingBase settings_;
};

// Keys that stand before any section header reach no field, so every field keeps its default:
// SelectedLanguage and the font sizes 1, MacType 4, and every other number 0 or text empty.
TEST_F(IniSettingBaseTest, AFileWithoutSectionsGivesTheDefaultOfEveryField) {
  ASSERT_TRUE(LoadText("WMTP=2\nSelected=2\n"));
  EXPECT_EQ(settings_.SelectedLanguage, 1);
  EXPECT_EQ(settings_.Lang1FontSize, 1);
  EXPECT_EQ(settings_.Lang2FontSize, 1);
  EXPECT_EQ(settings_.LogLevel, 0);
  EXPECT_FALSE(settings_.Debug || settings_.ReadMode || settings_.AutoMode || settings_.Reboot);
  EXPECT_EQ(settings_.LangPath + settings_.Lang1File + settings_.Lang2File + settings_.LogPath, u"");
  for (ItemId id : {ItemId::DS, ItemId::WM, ItemId::BM, ItemId::LM, ItemId::IM}) {
    const ItemSetting& item = settings_.Item(id);
    // The sum of the seven numbers is a compact check that all of them are 0.
    EXPECT_EQ(item.Selected + item.SourceNumber + item.CountWhenStored + item.Left + item.FileOffset +
                  item.FileLineCount + item.FileLine,
              0);
    EXPECT_EQ(item.MacType, 4);
    EXPECT_EQ(item.Prefix + item.Suffix + item.Start + item.Current + item.End + item.FileName, u"");
  }
}

// Each case loads a file of one section and one line into a fresh object. The section string goes
// between the brackets, so the last case spreads its text over two sections.
TEST_F(IniSettingBaseTest, NumbersAreConvertedAndClampedOnLoading) {
  using Field = std::function<int64_t(const CIniSettingBase&)>;
  struct Case {
    std::string section;
    std::string line;  // empty: the key is missing
    Field field;
    int64_t expected;
  } cases[] = {
      {"Language", "Selected=3", [](auto& s) { return s.SelectedLanguage; }, 1},
      {"Language", "Selected=0", [](auto& s) { return s.SelectedLanguage; }, 1},
      {"Language", "", [](auto& s) { return s.SelectedLanguage; }, 1},
      {"Language", "Selected=2", [](auto& s) { return s.SelectedLanguage; }, 2},
      {"Language", "Lang1FontSize=0", [](auto& s) { return s.Lang1FontSize; }, 1},
      {"Language", "Lang2FontSize=-9", [](auto& s) { return s.Lang2FontSize; }, 1},
      {"Language", "Lang2FontSize=12", [](auto& s) { return s.Lang2FontSize; }, 12},
      {"System", "WMTP=0", [](auto& s) { return s.WM.MacType; }, 4},
      {"System", "BMTP=5", [](auto& s) { return s.BM.MacType; }, 4},
      {"System", "", [](auto& s) { return s.LM.MacType; }, 4},
      {"System", "WMTP=1", [](auto& s) { return s.WM.MacType; }, 1},
      {"System", "IMTP=2", [](auto& s) { return s.IM.MacType; }, 4},
      {"System", "DSAI=-1", [](auto& s) { return s.DS.SourceNumber; }, 0},
      {"System", "DSAI=4", [](auto& s) { return s.DS.SourceNumber; }, 0},
      {"System", "DSAI=2", [](auto& s) { return s.DS.SourceNumber; }, 2},
      {"System", "IMAI=3", [](auto& s) { return s.IM.SourceNumber; }, 3},
      {"System", "WMST=-5", [](auto& s) { return s.WM.CountWhenStored; }, 0},
      {"System", "IMSR=-1", [](auto& s) { return s.IM.Left; }, 0},
      {"System", "LogLevel=-3", [](auto& s) { return s.LogLevel; }, -3},
      {"System", "WMWR=7", [](auto& s) { return s.WM.Selected; }, 7},
      {"System", "LMFP=-12", [](auto& s) { return s.LM.FileOffset; }, -12},
      {"System", "LogLevel=\t +42abc", [](auto& s) { return s.LogLevel; }, 42},
      {"System", "LogLevel=- 5", [](auto& s) { return s.LogLevel; }, 0},
      {"System", "LogLevel=x1", [](auto& s) { return s.LogLevel; }, 0},
      {"System", "DSST=2147483647", [](auto& s) { return s.DS.CountWhenStored; }, INT32_MAX},
      {"System", "DSST=2147483648", [](auto& s) { return s.DS.CountWhenStored; }, INT32_MAX},
      {"System", "DSSR=99999999999999999999999999999", [](auto& s) { return s.DS.Left; }, INT32_MAX},
      {"System", "LogLevel=-2147483648", [](auto& s) { return s.LogLevel; }, INT32_MIN},
      {"System", "LogLevel=-2147483649", [](auto& s) { return s.LogLevel; }, INT32_MIN},
      {"System", "WMLC=4294967297", [](auto& s) { return s.WM.FileLineCount; }, INT32_MAX},
      {"System", "DSAI=4294967297", [](auto& s) { return s.DS.SourceNumber; }, 0},
      // The low-range threshold: 100 unless the engineer writes another, 0 for never.
      {"System", "DSWR=1", [](auto& s) { return s.WM.WarnBelow; }, 100},
      {"System", "WMLW=", [](auto& s) { return s.WM.WarnBelow; }, 100},
      {"System", "IMLW=0", [](auto& s) { return s.IM.WarnBelow; }, 0},
      {"System", "DSLW=25", [](auto& s) { return s.DS.WarnBelow; }, 25},
      {"System", "LMLW=-4", [](auto& s) { return s.LM.WarnBelow; }, 0},
      // The FAIL sound: on unless turned off by 0.
      {"System", "AUTO=1", [](auto& s) { return int32_t{s.FailSound}; }, 1},
      {"System", "FailSound=0", [](auto& s) { return int32_t{s.FailSound}; }, 0},
      {"System", "FailSound=2", [](auto& s) { return int32_t{s.FailSound}; }, 1},
      // [Production] names the record and the station; it may stand before the items.
      {"Production]\r\nStation=line 1\r\n[System", "DSSR=7", [](auto& s) { return s.DS.Left; }, 7},
  };
  // A new CIniSettingBase for each case, so no field can keep a value from an earlier case.
  for (const Case& c : cases) {
    CIniSettingBase settings;
    dir_.Write("case.ini", "[" + c.section + "]\r\n" + c.line + "\r\n");
    ASSERT_TRUE(settings.Load(dir_.WidePath() + u"case.ini"));
    // As these cases show, a number is read like strtol: leading blanks and '+' are skipped and
    // trailing junk ends it, so "\t +42abc" gives 42 and "x1" gives 0. Overflow saturates rather
    // than wrapping: 4294967297 is 2^32+1 and would become 1 if cut to 32 bits, but gives
    // INT32_MAX. Out-of-range values then take the field's default: DSAI keeps 0 to 3, so a
    // saturated 4294967297 gives 0. WMTP keeps 1 and 0 or 5 give 4, while IMTP is not a key of IM
    // and leaves 4.
    EXPECT_EQ(c.field(settings), c.expected) << c.line;
  }
}

// A flag is on only when its value parses as the number 1, so "01", "+1" and "1x" turn it on. A
// 4294967297 saturates to INT32_MAX and does not.
TEST_F(IniSettingBaseTest, FlagsAreSetOnlyByTheNumberOne) {
  struct Case {
    std::string value;
    bool set;
  } cases[] = {{"1", true},  {"01", true}, {" 1", true},  {"1 ", true}, {"+1", true},  {"1x", true},
               {"2", false}, {"0", false}, {"on", false}, {"", false},  {"-1", false}, {"4294967297", false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(LoadText("[System]\r\nAUTO=" + c.value + "\r\n"));
    EXPECT_EQ(settings_.AutoMode, c.set) << c.value;
  }
  // A missing AUTO key leaves the flag off.
  ASSERT_TRUE(LoadText("[System]\r\n"));
  EXPECT_FALSE(settings_.AutoMode);
}

// Texts keep their leading and trailing blanks. File names are held to kFileNameMax UTF-16 units
// on load, and the two code page bytes at the end of the IMFN value become one unit, so 258 + 1
// units fit.
TEST_F(IniSettingBaseTest, TextsAreTakenAsStoredAndFileNamesAreHeldTo259) {
  const std::string longName(300, 'n');
  ASSERT_TRUE(LoadText(Lines({"[Language]", "LangPath=lang\\ ", "[System]", "DSPF= SN\xB3\xC9", "WMFN=" + longName,
                              "IMFN=" + std::string(258, 'i') + "\xB3\xC9\xB9\xA6"})));
  EXPECT_EQ(settings_.LangPath, u"lang\\ ");
  EXPECT_EQ(settings_.DS.Prefix, u" SN\u6210");
  EXPECT_EQ(settings_.WM.FileName, std::u16string(ItemSetting::kFileNameMax, u'n'));
  EXPECT_EQ(settings_.IM.FileName, std::u16string(258, u'i') + u"\u6210");

  // On save the limit is 259 units. The emoji's surrogate pair would fill units 259 and 260, so
  // the whole pair is dropped and 258 'b's remain, while the 400 'l's are cut to 259.
  settings_.BM.FileName = std::u16string(258, u'b') + u"\U0001F600";  // the pair would straddle the limit
  settings_.LM.FileName = std::u16string(400, u'l');
  const std::string saved = Saved();
  EXPECT_NE(saved.find("\r\nBMFN=" + std::string(258, 'b') + "\r\n"), std::string::npos);
  EXPECT_NE(saved.find("\r\nLMFN=" + std::string(259, 'l') + "\r\n"), std::string::npos);
}

// Only DS.Current and DS.Left are changed before the save, so every other difference in the
// expected file comes from how a save writes.
TEST_F(IniSettingBaseTest, ASaveChangesOnlyTheKeysItSetsAndKeepsEverythingElse) {
  ASSERT_TRUE(LoadText(
      "; station settings\r\n"
      "[Language]\r\nLangPath=lang\\ \r\nSelected=2\r\nLang1File=chinese.ini\r\nLang2File=english.ini\r\n"
      "Lang1FontName=SimSun\r\nLang1FontSize=-3\r\nCustom=keep me\r\n"
      "\r\n[system]\r\nLogPath= /var/log/q/\r\nDebug=0\r\nREAD=1\r\nAUTO=2\r\nReboot= 1\r\nLogLevel=007\r\n"
      "DSWR=1\r\nDSPF=SN\r\nDSSF=\xB3\xC9\r\nDSAI=1\r\nDSSS=0001\r\nDSSC=0005\r\nDSSD=0100\r\nDSST=100\r\nDSSR=96\r\n"
      "WMWR=7\r\nWMAI=4\r\nWMTP=9\r\nWMFN=macs.txt\r\nIMTP=3\r\n"
      "Unknown=\x81\xFF" +
      std::string(1, '\0') +
      "tail\xD6\r\n"
      "[Extra]\r\na=1\r\n"));
  // The expected file shows that a save puts sections and entries in case-insensitive order (Debug
  // before DSAI) and keeps [system] as it was written. Comment and blank lines are dropped.
  // Missing BM, IM and LM keys are added with their defaults. AUTO=2 becomes AUTO=0, WMAI=4
  // becomes 0, WMTP=9 becomes 4, WMWR=7 becomes 1 and "Reboot= 1" becomes "Reboot=1".
  // LogLevel=007, Lang1FontSize=-3, IMTP=3 and the Unknown bytes with their NUL keep their stored
  // text. No LW or FailSound key is added.
  settings_.DS.Current = u"0006";
  settings_.DS.Left = 95;

  // clang-format off
  const std::string expected = Lines({
      "[Extra]", "a=1",
      "[Language]", "Custom=keep me", "Lang1File=chinese.ini", "Lang1FontName=SimSun", "Lang1FontSize=-3",
      "Lang2File=english.ini", "LangPath=lang\\ ", "Selected=2",
      "[system]", "AUTO=0",
      "BMAI=0", "BMFN=", "BMFP=0", "BMLC=0", "BMLP=0", "BMSC=", "BMSD=", "BMSR=0", "BMSS=", "BMST=0", "BMTP=4", "BMWR=0",
      "Debug=0",
      "DSAI=1", "DSPF=SN", "DSSC=0006", "DSSD=0100", "DSSF=\xB3\xC9", "DSSR=95", "DSSS=0001", "DSST=100", "DSWR=1",
      "IMAI=0", "IMFN=", "IMFP=0", "IMLC=0", "IMLP=0", "IMSC=", "IMSD=", "IMSR=0", "IMSS=", "IMST=0", "IMTP=3", "IMWR=0",
      "LMAI=0", "LMFN=", "LMFP=0", "LMLC=0", "LMLP=0", "LMSC=", "LMSD=", "LMSR=0", "LMSS=", "LMST=0", "LMTP=4", "LMWR=0",
      "LogLevel=007", "LogPath= /var/log/q/", "READ=1", "Reboot=1",
      "Unknown=\x81\xFF" + std::string(1, '\0') + "tail\xD6",
      "WMAI=0", "WMFN=macs.txt", "WMFP=0", "WMLC=0", "WMLP=0", "WMSC=", "WMSD=", "WMSR=0", "WMSS=", "WMST=0", "WMTP=4",
      "WMWR=1",
  });
  // clang-format on
  EXPECT_EQ(Saved(), expected);
}

// The config.ini a new station starts with is code page 936 like every station's file, and
// already holds every key a save writes with the value it would write.
TEST_F(IniSettingBaseTest, TheShippedDefaultsAreCodePage936AndASaveOfThemAddsNothing) {
  // The file is read in binary so its CRLFs and code page bytes reach Load unchanged. LineSet then
  // checks that a save adds or changes no line, whatever order it writes them in.
  std::ifstream file(testpaths::SourceDir() + "/config/config.ini", std::ios::binary);
  const std::string shipped{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_TRUE(LoadText(shipped));
  EXPECT_EQ(settings_.Lang1FontName, u"\u5B8B\u4F53");
  EXPECT_EQ(settings_.Lang2File, u"English.ini");
  EXPECT_EQ(settings_.SelectedLanguage, 2);
  EXPECT_EQ(LineSet(Saved()), LineSet(shipped));
}

// Every key a save writes, each with a value no other key of its kind holds, in the order and
// form a save writes them: each key must reach its own field, and the file must come back
// byte for byte, so a station's config.ini never changes by being loaded and saved.
TEST_F(IniSettingBaseTest, EveryKeyReachesItsFieldAndAFileASaveWroteComesBackByteForByte) {
  using Read = std::function<std::string(const ItemSetting&)>;
  // Builds a reader that gives a text field of an item as UTF-8, to compare with the value written
  // into the file.
  const auto text = [](std::u16string ItemSetting::*field) -> Read {
    return [field](const ItemSetting& item) { return text::ToUtf8(item.*field); };
  };
  // Builds a reader that gives a number field as decimal text, so negative values such as -302
  // compare as written.
  const auto number = [](int32_t ItemSetting::*field) -> Read {
    return [field](const ItemSetting& item) { return std::to_string(item.*field); };
  };
  struct Key {
    std::string suffix;
    Read read;
    // Flags and kinds keep their small base unchanged, so that values stay in the ranges Load
    // accepts.
    int32_t base;  // 0: a text; a number of 100 or more apart from 0 moves by the item's place
  } keys[] = {
      {"AI", number(&ItemSetting::SourceNumber), 3},
      {"FN", text(&ItemSetting::FileName), 0},
      {"FP", number(&ItemSetting::FileOffset), -300},
      {"LC", number(&ItemSetting::FileLineCount), 400},
      {"LP", number(&ItemSetting::FileLine), 500},
      {"LW", number(&ItemSetting::WarnBelow), 600},
      {"PF", text(&ItemSetting::Prefix), 0},
      {"SC", text(&ItemSetting::Current), 0},
      {"SD", text(&ItemSetting::End), 0},
      {"SF", text(&ItemSetting::Suffix), 0},
      {"SR", number(&ItemSetting::Left), 200},
      {"SS", text(&ItemSetting::Start), 0},
      {"ST", number(&ItemSetting::CountWhenStored), 100},
      {"TP", number(&ItemSetting::MacType), 2},
      {"WR", number(&ItemSetting::Selected), 1},
  };
  // The keys each item reads: the serial number has the affixes,
  // the MAC items the type, the IMEI neither.
  struct Item {
    // The items are listed in prefix order, BM to WM, which is the order a sorted save writes
    // their lines in.
    ItemId id;
    std::string prefix;
    // Place moves each number to a value no other item holds, so a key read into the wrong item's
    // field fails.
    int32_t place;
    std::set<std::string> suffixes;
  };
  // The keys every item reads. Each item adds its own, and itemLines writes only these.
  const std::set<std::string> common{"AI", "LW", "SC", "SD", "SR", "SS", "ST", "WR"};
  const auto with = [&](std::initializer_list<std::string> more) {
    std::set<std::string> all = common;
    all.insert(more);
    return all;
  };
  const Item items[] = {
      {ItemId::BM, "BM", 0, with({"FN", "FP", "LC", "LP", "TP"})},
      {ItemId::DS, "DS", 1, with({"PF", "SF"})},
      {ItemId::IM, "IM", 2, with({"FN", "FP", "LC", "LP"})},
      {ItemId::LM, "LM", 3, with({"FN", "FP", "LC", "LP", "TP"})},
      {ItemId::WM, "WM", 4, with({"FN", "FP", "LC", "LP", "TP"})},
  };
  // For example, IM (place 2) gets IMFP=-302 and WM (place 4) gets WMLC=404, while DSPF gets the
  // text "DSPF-text", AI is always 3 and TP always 2.
  const auto valueOf = [](const Item& item, const Key& key) {
    if (key.base == 0) return item.prefix + key.suffix + "-text";
    if (std::abs(key.base) < 100) return std::to_string(key.base);  // a flag or a kind: few values fit
    return std::to_string(key.base + (key.base < 0 ? -item.place : item.place));
  };
  // The keys array is in suffix order, so each item's lines come out in the order a save writes
  // them.
  const auto itemLines = [&](const Item& item) {
    std::string lines;
    for (const Key& key : keys) {
      if (item.suffixes.contains(key.suffix)) lines += item.prefix + key.suffix + "=" + valueOf(item, key) + "\r\n";
    }
    return lines;
  };
  // The fixed System keys are placed where a case-insensitive sort puts them: Debug after the BM
  // lines, FailSound after the DS lines, and LogLevel through Reboot before the WM lines. The
  // sections stand in name order.
  const std::string file =
      "[Label]\r\nCopies=2\r\nEnabled=1\r\nPrinter=zpl://p:9100\r\nTemplate=unit.zpl\r\n[Language]\r\n"
      "Selected=2\r\n[Production]\r\nDatabase=line.db\r\nFailedValues=retire\r\nOperatorIdleMinutes=15\r\n"
      "RequireOperator=1\r\nSharedRanges=1\r\nStation=line 3\r\n[Report]\r\nCaFile=ca.pem\r\nClientCert=s.crt\r\n"
      "ClientKey=s.key\r\nEnabled=1\r\nEndpoint=mqtts://mes\r\nTokenFile=mes.token\r\nTopic=t/{station}\r\n"
      "[System]\r\nAUTO=0\r\n" +
      itemLines(items[0]) + "Debug=1\r\n" + itemLines(items[1]) + "FailSound=0\r\n" + itemLines(items[2]) +
      itemLines(items[3]) + "LogLevel=3\r\nLogPath=/var/log/q/\r\nREAD=1\r\nReboot=0\r\n" + itemLines(items[4]);

  ASSERT_TRUE(LoadText(file));
  for (const Item& item : items) {
    for (const Key& key : keys) {
      if (!item.suffixes.contains(key.suffix)) continue;
      // The message names the key, such as "IMFP", when a value reaches the wrong field.
      EXPECT_EQ(key.read(settings_.Item(item.id)), valueOf(item, key)) << item.prefix << key.suffix;
    }
  }
  EXPECT_EQ(settings_.SelectedLanguage, 2);
  // AUTO=0, Debug=1, FailSound=0, READ=1 and Reboot=0 map to the tuple in this order.
  EXPECT_EQ(std::tuple(settings_.AutoMode, settings_.Debug, settings_.FailSound, settings_.ReadMode, settings_.Reboot),
            std::tuple(false, true, false, true, false));
  EXPECT_EQ(settings_.LogLevel, 3);
  EXPECT_EQ(settings_.LogPath, u"/var/log/q/");
  // SharedRanges is read as a flag, while the other Production keys are kept as text.
  EXPECT_EQ(std::tuple(settings_.Database, settings_.Station, settings_.SharedRanges, settings_.FailedValues),
            std::tuple(std::u16string(u"line.db"), std::u16string(u"line 3"), true, std::u16string(u"retire")));
  EXPECT_EQ(std::tuple(settings_.RequireOperator, settings_.OperatorIdleMinutes),
            std::tuple(std::u16string(u"1"), std::u16string(u"15")));
  EXPECT_EQ(std::tuple(settings_.LabelPrinter, settings_.LabelTemplate, settings_.LabelCopies, settings_.LabelEnabled),
            std::tuple(std::u16string(u"zpl://p:9100"), std::u16string(u"unit.zpl"), std::u16string(u"2"),
                       std::u16string(u"1")));
  EXPECT_EQ(
      std::tuple(settings_.ReportEndpoint, settings_.ReportTokenFile, settings_.ReportClientCert,
                 settings_.ReportClientKey, settings_.ReportCaFile, settings_.ReportTopic, settings_.ReportEnabled),
      std::tuple(std::u16string(u"mqtts://mes"), std::u16string(u"mes.token"), std::u16string(u"s.crt"),
                 std::u16string(u"s.key"), std::u16string(u"ca.pem"), std::u16string(u"t/{station}"),
                 std::u16string(u"1")));
  // Only a byte-for-byte match proves that loading and saving leaves a file in the save's own form
  // unchanged.
  EXPECT_EQ(Saved(), file);
}

// The file starts empty, so every line below comes from the fields and from SetValue.
TEST_F(IniSettingBaseTest, NegativeNumbersAndTheEighthSlotSetValueAreSavedAsTheyStand) {
  ASSERT_TRUE(LoadText(""));
  settings_.LM.FileLine = -7;
  settings_.SelectedLanguage = 2;
  settings_.LogPath = u"/opt/quendrix/Log/";
  // SetValue with a "Section:Key" name returns true, and the save then writes the value into
  // [System] as code page bytes.
  EXPECT_TRUE(settings_.SetValue(static_cast<const char16_t*>(u"System:Station"), std::u16string(u"\u7ebf 3")));
  const std::string saved = Saved();
  // The first 32 bytes are "[Language]\r\n" (12), "Selected=2\r\n" (12) and "[System]" (8), so
  // Language is written before System.
  EXPECT_EQ(saved.substr(0, 32), "[Language]\r\nSelected=2\r\n[System]");
  for (const char* line : {"\r\nLMLP=-7\r\n", "\r\nLogPath=/opt/quendrix/Log/\r\n", "\r\nStation=\xCF\xDF 3\r\n"}) {
    EXPECT_NE(saved.find(line), std::string::npos) << line;
  }
}

TEST_F(IniSettingBaseTest, BadInputLoadsByTheRulesAndASaveKeepsWhatItDoesNotSet) {
  std::string binary;
  // 167 is odd, so i*167+13 mod 256 takes every byte value once in each run of 256. The 4096 bytes
  // hold each value 16 times.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 167 + 13) % 256);
  // The cases are: empty, binary, embedded NULs, a 1 MiB value, stray lead and trail bytes, bare
  // CR line ends, 40-digit overflows, and a BOM before a repeated System section.
  const std::string cases[] = {
      "",
      binary,
      "[System]\r\nDSSC=a" + std::string(3, '\0') + "b\r\n" + std::string(1, '\0') + "=x\r\n",
      "[System]\r\nLong=" + std::string(1 << 20, 'L') + "\r\nDSSC=9\r\n",
      "[Sys\x81tem]\r\nK\xFF=\x80\x81\xFE\r\n[System]\r\nDSSC=\xD6\r\n",
      "[System]\rDSSC=1\rAUTO=1\r",
      "[System]\r\nDSST=" + std::string(40, '9') + "\r\nDSSR=-" + std::string(40, '9') + "\r\n",
      "\xEF\xBB\xBF[System]\r\nAUTO=1\r\n[System]\r\nREAD=1\r\n",
  };
  // Numbers and flags are written back in their own form; every other key, texts of the
  // record included, must come back as it was read.
  const std::u16string rewritten[] = {u"AUTO", u"READ", u"DSST", u"DSSR"};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(testing::Message() << "case of " << bytes.size() << " bytes");
    CIniDocument before;
    dir_.Write("config.ini", bytes);
    // The same bytes are parsed as a plain document first, as the reference for what the save must
    // keep.
    ASSERT_TRUE(before.Load(Path()));
    CIniSettingBase settings;
    ASSERT_TRUE(settings.Load(Path()));
    ASSERT_TRUE(settings.Save(u""));
    CIniDocument after;
    ASSERT_TRUE(after.Load(Path()));

    for (const auto& [sectionName, section] : before.GetSections()) {
      // Every section read must still exist after the save, found by its name as it was parsed.
      const CIniSection* saved = after.FindSection(section->Name());
      ASSERT_NE(saved, nullptr);
      for (const auto& [entryName, entry] : section->GetEntries()) {
        // These four keys are skipped because the save rewrites them in its own form. For example,
        // DSST of forty 9s comes back saturated.
        if (std::find(std::begin(rewritten), std::end(rewritten), entry->Name()) != std::end(rewritten)) continue;
        EXPECT_EQ(saved->GetValue(entry->Name()), entry->Value());
      }
    }
  }
}

TEST_F(IniSettingBaseTest, AnUnreadableFileFailsTheLoadAndWritesNothing) {
  // A missing file and a folder path both make Load fail.
  EXPECT_FALSE(settings_.Load(dir_.WidePath() + u"missing.ini"));
  EXPECT_FALSE(settings_.Load(dir_.WidePath()));
  // The folder stays empty, so a failed Load creates no file.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));

  CIniSettingBase neverLoaded;
  // Without a loaded path, Save(u"") has nowhere to write and returns false.
  EXPECT_FALSE(neverLoaded.Save(u""));  // no file to write to
}

// Item(id) and its const overload must return the address of the member field itself, not a copy.
TEST_F(IniSettingBaseTest, ItemReachesTheFieldOfEachItem) {
  const std::pair<ItemId, const ItemSetting*> items[] = {{ItemId::DS, &settings_.DS},
                                                         {ItemId::WM, &settings_.WM},
                                                         {ItemId::BM, &settings_.BM},
                                                         {ItemId::LM, &settings_.LM},
                                                         {ItemId::IM, &settings_.IM}};
  const CIniSettingBase& constSettings = settings_;
  for (const auto& [id, item] : items) {
    // Comparing addresses proves that Item returns the same member object.
    EXPECT_EQ(&settings_.Item(id), item);
    EXPECT_EQ(&constSettings.Item(id), item);
  }
}

// The initial file lacks WMWR, so the first save below must complete it before the reader starts.
TEST_F(IniSettingBaseTest, ConcurrentChangesAndSavesNeverTearTheFile) {
  ASSERT_TRUE(LoadText("[System]\r\nDSSC=0\r\nDSSR=0\r\nWMSC=0\r\n"));
  constexpr int kWriters = 4;
  constexpr int kRounds = 40;
  std::atomic<int> next{1};
  std::atomic<bool> done{false};
  std::atomic<int> checked{0};

  // Each change touches three fields under the lock; every file must show one change whole.
  auto writer = [&] {
    for (int round = 0; round < kRounds; ++round) {
      auto guard = settings_.Guard();
      // Each round takes its own value, so a file that mixes two rounds shows unequal DSSC, DSSR
      // and WMSC.
      const int value = next++;
      settings_.DS.Current = settings_.WM.Current = text::FromAscii(std::to_string(value));
      settings_.DS.Left = value;
      EXPECT_TRUE(settings_.Save(u""));
    }
  };
  // Saves without holding the lock itself: Save takes it.
  auto saver = [&] {
    while (!done) EXPECT_TRUE(settings_.Save(u""));
  };
  // Loads the file while saves run. DSSC, DSSR and WMSC must match, and WMWR, the last System
  // line, must be present, so every file read is a complete save of one round.
  auto reader = [&] {
    while (!done) {
      CIniDocument document;
      ASSERT_TRUE(document.Load(Path()));
      const CIniSection* system = document.FindSection(u"System");
      ASSERT_NE(system, nullptr);
      EXPECT_NE(system->GetValue(u"DSSC"), u"");
      EXPECT_EQ(system->GetValue(u"DSSC"), system->GetValue(u"DSSR"));
      EXPECT_EQ(system->GetValue(u"DSSC"), system->GetValue(u"WMSC"));
      ASSERT_NE(system->FindEntry(u"WMWR"), nullptr) << "a save was cut short";  // the last line
      ++checked;
    }
  };

  // This save writes every key before any thread starts, so the reader's first load finds WMWR and
  // a non-empty DSSC.
  ASSERT_TRUE(settings_.Save(u""));
  std::vector<std::thread> threads;
  std::thread saving(saver), reading(reader);
  for (int i = 0; i < kWriters; ++i) threads.emplace_back(writer);
  for (std::thread& thread : threads) thread.join();
  // Writers have finished, and only then are the saver and reader told to stop, so both run for
  // the whole test.
  done = true;
  saving.join();
  reading.join();

  // At least one read must have happened, or the checks inside the reader prove nothing.
  EXPECT_GT(checked.load(), 0);
  CIniSettingBase reloaded;
  ASSERT_TRUE(reloaded.Load(Path()));
  // The final file holds the last value taken, 4 * 40 = 160.
  EXPECT_EQ(reloaded.DS.Left, kWriters * kRounds);
  // Only config.ini may remain in the folder after all the saves.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 1) << "temporary files left";
}

}  // namespace
