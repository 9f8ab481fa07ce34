// The shipped language files, as the build puts them beside the program: every text the
// program asks for is there, its placeholders fit what its users pass, and every
// translated control of every window has its entry.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "settings/IniDocument.h"
#include "settings/IniLocalLan.h"
#include "support/TestPaths.h"
#include "text/TextCodec.h"

namespace {

// A LANG key and the conversions its users pass to its text, in order: "s" for one
// wide-text argument, "uu" for two unsigned integers, "" for a plain text.
struct LangKey {
  const char* key;
  const char* conversions;
};

const LangKey kLangKeys[] = {
    {"IDS_TEXT_APPNAME", ""},
    // Device-state line.
    {"IDS_INFO_DEVICE_ON", ""},
    {"IDS_INFO_DEVICE_MSC", ""},
    {"IDS_INFO_DEVICE_ADB", ""},
    {"IDS_INFO_DEVICE_MASKROM", ""},
    {"IDS_INFO_DEVICE_LOADER", ""},
    {"IDS_INFO_DEVICE_MANY", ""},
    // Write job; the loader steps get the word "SN".
    {"IDS_INFO_START_WRITE", ""},
    {"IDS_SET_LOADER", ""},
    {"IDS_SET_LOADER_SUCCESS", ""},
    {"IDS_SET_LOADER_FAIL", "s"},
    {"IDS_DOWN_BOOT", ""},
    {"IDS_DOWN_BOOT_SUCCESS", ""},
    {"IDS_DOWN_BOOT_FAIL", "s"},
    {"IDS_INFO_SN_WRITE", ""},
    {"IDS_INFO_SN_PASS", ""},
    {"IDS_ERROR_SN_FAIL", ""},
    {"IDS_INFO_WIFIMAC_WRITE", ""},
    {"IDS_INFO_WIFIMAC_PASS", ""},
    {"IDS_INFO_WIFIMAC_FAIL", ""},
    {"IDS_INFO_BTMAC_WRITE", ""},
    {"IDS_INFO_BTMAC_PASS", ""},
    {"IDS_INFO_BTMAC_FAIL", ""},
    {"IDS_INFO_LANMAC_WRITE", ""},
    {"IDS_INFO_LANMAC_PASS", ""},
    {"IDS_INFO_LANMAC_FAIL", ""},
    {"IDS_INFO_IMEI_WRITE", ""},
    {"IDS_INFO_IMEI_PASS", ""},
    {"IDS_ERROR_IMEI_FAIL", ""},
    {"IDS_INFO_DEVICE_REBOOT", ""},
    {"IDS_INFO_DEVICE_REBOOT_PASS", ""},
    {"IDS_INFO_DEVICE_REBOOT_FAIL", ""},
    {"IDS_INFO_TIME_ELAPSE", "uu"},  // seconds, milliseconds
    {"IDS_INFO_USER_ABORT", ""},
    // Read job: the item word.
    {"IDS_READ_START", ""},
    {"IDS_READ_SS", "s"},
    {"IDS_READ_SS_PASS", "s"},
    {"IDS_READ_SS_FAIL", "s"},
    // Job preparation: malformed values get the value; the loader message gets the LAN
    // MAC text, which its texts do not show.
    {"IDS_ERROR_NO_WRITE", ""},
    {"IDS_ERROR_NO_USB_WRITE", ""},
    {"IDS_ERROR_NO_USB_READ", ""},
    {"IDS_ERROR_SAVE_CONFIG", ""},
    {"IDS_ERROR_RECORD_OPEN", "s"},
    {"IDS_ERROR_RECORD_WRITE", "s"},
    {"IDS_ERROR_ARM_REFUSED", ""},
    // The device library's failure: its path, and the loader's reason.
    {"IDS_ERROR_LIBRARY_FAILED", ""},
    {"IDS_ERROR_LIBRARY_NONE", "s"},
    {"IDS_ERROR_LIBRARY_MISSING", "s"},
    {"IDS_ERROR_LIBRARY_UNLOADABLE", "ss"},
    {"IDS_ERROR_LIBRARY_REFUSED", "s"},
    {"IDS_INFO_CHOOSE_ITEMS", ""},
    {"IDS_INFO_JOB_INTERRUPTED", "s"},
    {"IDS_INFO_STATION_JOB_INTERRUPTED", "ss"},
    {"IDS_WARN_RECORD_CAUTION", "s"},
    {"IDS_INFO_VALUE_SKIPPED", "s"},
    {"IDS_INFO_VALUE_ORIGIN", "ssss"},
    {"IDS_INFO_VALUE_UNKNOWN", "s"},
    {"IDS_INFO_ALREADY_PROVISIONED", ""},
    {"IDS_INFO_IDENTITY_INCOMPLETE", "ss"},
    {"IDS_ASK_VALUE_ISSUED", "ssss"},
    {"IDS_ERROR_VALUE_ISSUED", "s"},
    {"IDS_ERROR_OVERRIDE_LOCKED", ""},
    {"IDS_INFO_RANGE_LOW", "su"},
    {"IDS_ERROR_INVALID_LOADER", ""},
    {"IDS_ERROR_INVALID_DEVSN", "s"},
    {"IDS_ERROR_OUT_OF_DEVSN", ""},
    {"IDS_ERROR_INVALID_WIFIMAC", "s"},
    {"IDS_ERROR_OUT_OF_WIFIMAC", ""},
    {"IDS_ERROR_INVALID_BTMAC", "s"},
    {"IDS_ERROR_OUT_OF_BTMAC", ""},
    {"IDS_ERROR_INVALID_LANMAC", "s"},
    {"IDS_ERROR_OUT_OF_LANMAC", ""},
    {"IDS_ERROR_INVALID_IMEI", "s"},
    {"IDS_ERROR_OUT_OF_IMEI", ""},
    {"IDS_ERROR_CAPTION", ""},
    // Main window.
    {"IDS_TEXT_WRITE_BUTTON", ""},
    {"IDS_TEXT_READ_BUTTON", ""},
    {"IDS_TEXT_STOP_BUTTON", ""},
    {"IDS_TEXT_STOPING_BUTTON", ""},
    {"IDS_TEXT_SUCCESS", ""},
    {"IDS_TEXT_FAIL", ""},
    {"IDS_INFO_SELECT_LAN", ""},
    // Counters: a number or a dash; the reset's failure gets the record's message.
    {"IDS_TEXT_COUNTER_PASSED", "s"},
    {"IDS_TEXT_COUNTER_FAILED", "s"},
    {"IDS_TEXT_COUNTER_TOTAL", "s"},
    {"IDS_TEXT_COUNTER_LEFT", "u"},
    {"IDS_ASK_RESET_COUNTERS", ""},
    {"IDS_ERROR_RESET_COUNTERS", "s"},
    {"IDS_ERROR_AUDIT", "s"},
    // The engineer lock: the unlock dialog's texts, why a control is greyed, and the
    // title's note of who unlocked (the engineer's name).
    {"IDS_TIP_ENGINEER_LOCKED", ""},
    {"IDS_TEXT_ENGINEER_UNLOCK", ""},
    {"IDS_TEXT_ENGINEER_NAME", ""},
    {"IDS_TEXT_ENGINEER_PASSWORD", ""},
    {"IDS_TEXT_ENGINEER_TITLE", "s"},
    // Production record window: counts, the search text, the export file, the record's message.
    {"IDS_RECORD_SHOWN", "s"},
    {"IDS_RECORD_FOUND", "ss"},
    {"IDS_RECORD_FOUND_MORE", "ss"},
    {"IDS_RECORD_EXPORTED", "ss"},
    {"IDS_ERROR_RECORD_EXPORT", "s"},
    {"IDS_ERROR_RECORD_READ", "s"},
    // Item pages: the page's item name.
    {"IDS_ERROR_SS_SEGMENT_START", "s"},
    {"IDS_ERROR_SS_SEGMENT_CURRENT", "s"},
    {"IDS_ERROR_SS_SEGMENT_END", "s"},
    {"IDS_ERROR_MAC_SEGMENT", "s"},
    {"IDS_ERROR_RANGE_UNREACHABLE", "s"},
    // Item pages with shared ranges: the record's message.
    {"IDS_MODE_POOL_SHOWN", ""},
    {"IDS_MODE_POOL_NONE", ""},
    {"IDS_MODE_POOL_UNREAD", "s"},
    // Production record window on a shared record: the station's name; the counters.
    {"IDS_RECORD_SCOPE_STATION", "s"},
    {"IDS_RECORD_SCOPE_LINE", ""},
    {"IDS_RECORD_COUNTERS", "sss"},
    // The record window's report column: how a job's report to the factory's systems stands.
    {"IDS_RECORD_REPORT_PENDING", ""},
    {"IDS_RECORD_REPORT_DELIVERED", ""},
    {"IDS_RECORD_REPORT_FAILED", ""},
    // The record window's reprint and the label window.
    {"IDS_RECORD_REPRINT_CAPTION", ""},
    {"IDS_RECORD_REPRINT_COPIES", "ss"},
    {"IDS_RECORD_REPRINTING", "s"},
    {"IDS_RECORD_REPRINTED", "ss"},
    {"IDS_ERROR_RECORD_REPRINT", "ss"},
    {"IDS_LABEL_SOURCE_JOB", "s"},
    {"IDS_LABEL_SOURCE_SAMPLE", ""},
    {"IDS_LABEL_TEST_PRINTING", ""},
    {"IDS_LABEL_TEST_PRINTED", ""},
    {"IDS_ERROR_LABEL_TEST", "s"},
    {"IDS_ERROR_LABEL_SETUP", "s"},
    // Operators: a write refused for want of one, config.ini's texts not understood, the
    // sign-in dialog, the title's note of who is signed in, refused ids, an idle sign-out.
    {"IDS_ERROR_NO_OPERATOR", ""},
    {"IDS_WARN_REQUIRE_OPERATOR", "s"},
    {"IDS_WARN_OPERATOR_IDLE", "s"},
    {"IDS_TEXT_OPERATOR_SIGN_IN", ""},
    {"IDS_TEXT_OPERATOR_PROMPT", ""},
    {"IDS_TEXT_OPERATOR_TITLE", "s"},
    {"IDS_TEXT_OPERATOR_LINE", "s"},
    {"IDS_TEXT_OPERATOR_NEEDED", ""},
    {"IDS_ERROR_OPERATOR_EMPTY", ""},
    {"IDS_ERROR_OPERATOR_TOO_LONG", ""},
    {"IDS_ERROR_OPERATOR_NOT_PRINTABLE", ""},
    {"IDS_INFO_OPERATOR_IDLE", "s"},
    // Labels: the counters area's pending count; a try that did not print, a label that
    // cannot print, labels off for a wrong [Label] key.
    {"IDS_TEXT_LABEL_PENDING", "s"},
    {"IDS_WARN_LABEL_NOT_PRINTED", "s"},
    {"IDS_ERROR_LABEL_CANNOT_PRINT", "s"},
    {"IDS_ERROR_LABELS_OFF", "s"},
    // Reports to the MES: the counters area's backlog (waiting, failed for good); a try that
    // did not deliver, a report refused, reports off for a wrong [Report] key.
    {"IDS_TEXT_REPORTS_WAITING", "s"},
    {"IDS_TEXT_REPORTS_FAILED", "s"},
    {"IDS_WARN_REPORT_NOT_SENT", "s"},
    {"IDS_ERROR_REPORT_REFUSED", "s"},
    {"IDS_ERROR_REPORTS_OFF", "s"},
};

// The translated controls of a window: button kind and static kind, by id, and its other
// entries by name (menu items, list headers).
struct WindowTexts {
  int dialog;
  std::vector<int> buttons;
  std::vector<int> labels;
  std::vector<const char*> entries;
};

const WindowTexts kWindows[] = {
    {102,
     {1001, 1095, 1114},
     {1002, 1003, 1004, 1005, 1098, 1011, 1012, 1093, 1113, 1115},
     {"MENU_0", "MENU_0_0", "MENU_0_1", "MENU_0_2", "MENU_0_3", "MENU_0_5", "MENU_0_6", "MENU_0_8", "MENU_0_9",
      "MENU_0_11", "MENU_0_12", "MENU_0_14", "MENU_1", "MENU_1_0", "MENU_1_1", "MENU_1_1_0", "MENU_1_1_1"}},
    {130, {1014, 1015, 3}, {}, {}},
    {131, {1016, 1002, 1017, 1018, 1092, 1035}, {1020, 1022, 1026, 1027, 1029, 1031, 1033}, {}},
    {132, {1036, 1003, 1037, 1038, 1019, 1053}, {1043, 1045, 1047, 1049, 1051}, {}},
    {133, {1054, 1004, 1055, 1056, 1057, 1072}, {1062, 1064, 1066, 1068, 1070}, {}},
    {134, {1073, 1005, 1074, 1075, 1076, 1091}, {1081, 1064, 1085, 1087, 1089}, {}},
    {135, {1097, 1098, 1099, 1100, 1101, 1112}, {1102, 1104, 1106, 1108, 1110}, {}},
    {136,
     {1122, 1123, 1124, 1125, 1126, 1127, 1132},
     {1120, 1129, 1131},
     {"LISTVIEW_1128_Header_0", "LISTVIEW_1128_Header_1", "LISTVIEW_1128_Header_2", "LISTVIEW_1128_Header_3",
      "LISTVIEW_1128_Header_4", "LISTVIEW_1128_Header_5", "LISTVIEW_1128_Header_6", "LISTVIEW_1128_Header_7",
      "LISTVIEW_1128_Header_8", "LISTVIEW_1128_Header_9", "LISTVIEW_1128_Header_10", "LISTVIEW_1128_Header_11",
      "LISTVIEW_1128_Header_12", "LISTVIEW_1128_Header_13", "LISTVIEW_1128_Header_14"}},
    {137, {1148, 1149}, {1140, 1141, 1142, 1143, 1144, 1145, 1146, 1150, 1151}, {}},
};

// Window texts that are empty on purpose: the result line, the lamp picture, the counters,
// the record window's status line and counters, and the label window's values and status.
const std::set<std::string> kEmptyWindowTexts = {
    "DIALOG_102:LABEL_1011", "DIALOG_102:LABEL_1093", "DIALOG_102:LABEL_1113", "DIALOG_102:LABEL_1115",
    "DIALOG_136:LABEL_1129", "DIALOG_136:LABEL_1131", "DIALOG_137:LABEL_1141", "DIALOG_137:LABEL_1143",
    "DIALOG_137:LABEL_1145", "DIALOG_137:LABEL_1146", "DIALOG_137:LABEL_1150", "DIALOG_137:LABEL_1151"};

// The conversions of a format text as the formatter sees them: the letter of each
// "%[0][width]letter", "%%" skipped, and "?" for a "%" that starts no conversion.
std::string Conversions(const std::u16string& format) {
  std::string found;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != u'%') continue;
    size_t j = i + 1;
    if (j < format.size() && format[j] == u'%') {
      i = j;
      continue;
    }
    while (j < format.size() && format[j] >= u'0' && format[j] <= u'9') ++j;
    const bool known = j < format.size() && std::u16string_view(u"sdux").find(format[j]) != std::u16string_view::npos;
    found += known ? static_cast<char>(format[j]) : '?';
    i = known ? j : i;
  }
  return found;
}

std::u16string Wide(const std::string& ascii) { return text::FromAscii(ascii); }

class LanguageFileTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    path = text::FromUtf8(testpaths::BinDir() + "/lang/" + GetParam());
    ASSERT_TRUE(table.Load(path)) << "missing: " << GetParam();
    ASSERT_TRUE(document.Load(path));
  }

  std::u16string Lang(const char* key) { return table.GetLocalString(u"LANG:" + Wide(key)); }

  // The entry of a section as the file holds it, or nullptr when it is missing.
  const CIniEntry* Entry(const std::string& section, const std::string& name) {
    const CIniSection* found = document.FindSection(Wide(section));
    return found ? found->FindEntry(Wide(name)) : nullptr;
  }

  std::u16string path;
  CIniLocalLan table;
  CIniDocument document;
};

TEST_P(LanguageFileTest, EveryLanguageKeyHasATextWithThePlaceholdersItsUsersPass) {
  for (const LangKey& key : kLangKeys) {
    SCOPED_TRACE(key.key);
    const std::u16string text = Lang(key.key);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(Conversions(text), key.conversions) << text::ToUtf8(text);
  }
}

TEST_P(LanguageFileTest, HoldsNoLanguageKeyThatNothingAsksFor) {
  std::set<std::u16string> known;
  for (const LangKey& key : kLangKeys) known.insert(Wide(key.key));
  const CIniSection* lang = document.FindSection(u"LANG");
  ASSERT_NE(lang, nullptr);
  for (const auto& [name, entry] : lang->GetEntries()) {
    EXPECT_TRUE(known.count(entry->Name())) << "unknown key " << text::ToUtf8(entry->Name());
  }
}

TEST_P(LanguageFileTest, OnlyTheirOwnDeviceStatesNameLoaderAndMaskrom) {
  struct DeviceState {
    const char* key;
    bool loader;
    bool maskrom;
  };
  const DeviceState states[] = {
      {"LANG:IDS_INFO_DEVICE_ON", false, false},    {"LANG:IDS_INFO_DEVICE_MSC", false, false},
      {"LANG:IDS_INFO_DEVICE_ADB", false, false},   {"LANG:IDS_INFO_DEVICE_MASKROM", false, true},
      {"LANG:IDS_INFO_DEVICE_LOADER", true, false}, {"LANG:IDS_INFO_DEVICE_MANY", false, false},
      {"DIALOG_102:LABEL_1012", false, false},  // the line's text before the first scan
  };
  for (const DeviceState& state : states) {
    SCOPED_TRACE(state.key);
    const std::u16string text = table.GetValue(Wide(state.key));
    EXPECT_EQ(text.find(u"LOADER") != std::u16string::npos, state.loader) << text::ToUtf8(text);
    EXPECT_EQ(text.find(u"MASKROM") != std::u16string::npos, state.maskrom) << text::ToUtf8(text);
  }
}

TEST_P(LanguageFileTest, EveryTranslatedControlOfEveryWindowHasItsText) {
  for (const WindowTexts& window : kWindows) {
    const std::string section = "DIALOG_" + std::to_string(window.dialog);
    std::vector<std::string> names;
    for (int id : window.buttons) names.push_back("BUTTON_" + std::to_string(id));
    for (int id : window.labels) names.push_back("LABEL_" + std::to_string(id));
    names.insert(names.end(), window.entries.begin(), window.entries.end());
    for (const std::string& name : names) {
      SCOPED_TRACE(section + ":" + name);
      const CIniEntry* entry = Entry(section, name);
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->Value().empty(), kEmptyWindowTexts.count(section + ":" + name) == 1)
          << text::ToUtf8(entry->Value());
    }
  }
  for (const char* section : {"DIALOG_102", "DIALOG_130", "DIALOG_136", "DIALOG_137"}) {
    const CIniEntry* title = Entry(section, "DIALOG_TITLE");
    ASSERT_NE(title, nullptr) << section;
    EXPECT_FALSE(title->Value().empty()) << section;
  }
}

TEST_P(LanguageFileTest, NamesTheApplicationQuendrix) { EXPECT_EQ(Lang("IDS_TEXT_APPNAME"), u"Quendrix"); }

INSTANTIATE_TEST_SUITE_P(Shipped, LanguageFileTest, ::testing::Values("Chinese.ini", "English.ini"),
                         [](const auto& info) {
                           return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

// A translator who adds a text to one file adds it to the other.
TEST(LanguageFilesTest, BothFilesHoldTheSameEntries) {
  CIniDocument chinese, english;
  ASSERT_TRUE(chinese.Load(text::FromUtf8(testpaths::BinDir() + "/lang/Chinese.ini")));
  ASSERT_TRUE(english.Load(text::FromUtf8(testpaths::BinDir() + "/lang/English.ini")));
  const auto names = [](const CIniDocument& document) {
    std::set<std::string> all;
    for (const auto& [sectionName, section] : document.GetSections()) {
      for (const auto& [entryName, entry] : section->GetEntries()) {
        all.insert(text::ToUtf8(section->Name() + u":" + entry->Name()));
      }
    }
    return all;
  };
  EXPECT_EQ(names(chinese), names(english));
}

TEST(LanguageFilesTest, PlaceholdersAreCountedAsTheFormatterSeesThem) {
  EXPECT_EQ(Conversions(u"Elapsed time: %u.%03u s"), "uu");
  EXPECT_EQ(Conversions(u"100%% done, %s"), "s");
  EXPECT_EQ(Conversions(u"50% off"), "?");
  EXPECT_EQ(Conversions(u"trailing %"), "?");
  EXPECT_EQ(Conversions(u"plain"), "");
}

}  // namespace
