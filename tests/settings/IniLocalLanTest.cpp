/*
 * Tests CIniLocalLan, a text table read from a code page 936 INI file, through its lookups, its
 * window and menu translation, Save and CreateFolderPath. Each fixture test writes lang.ini into
 * its own temporary folder and loads it with LoadTable. A plain key reads from the section named
 * by the last "SECTION:KEY" lookup, so the order of calls inside a test is part of what it checks.
 * TranslateWindow either sets a window's caption and control texts from the DIALOG_<id> section,
 * or, in capture mode, writes those texts into the loaded file. The fake windows and menus keep
 * every text set on them, so the tests can read the results back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "settings/FakeWindow.h"
#include "settings/IniLocalLan.h"
#include "support/TempDir.h"
#include "text/TextCodec.h"

namespace {

// Lines of an INI file, written in code page 936 with CRLF line ends.
std::string IniFile(std::initializer_list<const char16_t*> lines) {
  std::u16string content;
  // Every line, the last included, ends in CRLF, so each built file ends with a line break.
  for (const char16_t* line : lines) content += std::u16string(line) + u"\r\n";
  // The whole UTF-16 text is encoded at once into the code page bytes that Load reads.
  return text::EncodeCp936(content);
}

// Lowercase keys such as ids_text_fail and label_1002 let the case test show that lookups ignore
// ASCII case. MENU_0_2 has no MENU_0_1, which matches the separator at position 1 in the menu
// test.
const std::string kLanguageFile = IniFile({
    u"[LANG]",
    u"IDS_TEXT_APPNAME=Quendrix",
    u"IDS_ERROR_CAPTION=错误",
    u"ids_text_fail=FAIL",
    u"[DIALOG_102]",
    u"DIALOG_TITLE=Main template",
    u"BUTTON_1001=写入",
    u"label_1002=SN:",
    u"LISTVIEW_1200_Header_0=Name",
    u"LISTVIEW_1200_Header_1=Value",
    u"MENU_0=设置",
    u"MENU_0_0=模式",
    u"MENU_0_2=读取",
    u"MENU_1=帮助",
    u"MENU_1_0=语言",
    u"MENU_1_0_0=中文",
    u"[DIALOG_130]",
    u"DIALOG_TITLE=模式",
    u"BUTTON_1014=确定",
});

// Each test gets a fresh temporary folder and a table that has not been loaded.
class IniLocalLanTest : public ::testing::Test {
 protected:
  // The table's API takes UTF-16 paths, so the folder's UTF-8 path is converted.
  std::u16string PathOf(const std::string& name) const { return text::FromUtf8(dir.File(name)); }

  // A table loaded from kLanguageFile, or from the given file content.
  void LoadTable(const std::string& content = kLanguageFile) {
    // The file is always named lang.ini, so capture-mode writes and later loads in the same test
    // all use this one file.
    dir.Write("lang.ini", content);
    ASSERT_TRUE(table.Load(PathOf("lang.ini")));
  }

  TempDir dir;
  CIniLocalLan table;
};

// Until a Load succeeds, GetLocalString returns the key unchanged, even a key with a section
// prefix.
TEST_F(IniLocalLanTest, BeforeLoadingEveryKeyIsItsOwnText) {
  EXPECT_EQ(table.GetLocalString(u"IDS_ERROR_CAPTION"), u"IDS_ERROR_CAPTION");
  EXPECT_EQ(table.GetLocalString(u"LANG:IDS_TEXT_APPNAME"), u"LANG:IDS_TEXT_APPNAME");

  // A missing file makes Load return false and leaves the table unloaded, so the key still comes
  // back as itself.
  EXPECT_FALSE(table.Load(PathOf("missing.ini")));
  EXPECT_FALSE(table.IsLoaded());
  EXPECT_EQ(table.GetLocalString(u"IDS_ERROR_CAPTION"), u"IDS_ERROR_CAPTION");
}

TEST_F(IniLocalLanTest, ASectionKeySelectsTheSectionOfLaterPlainKeys) {
  LoadTable();
  // Once the table is loaded, a plain key with no section chosen gives an empty string, not the
  // key.
  EXPECT_EQ(table.GetLocalString(u"IDS_ERROR_CAPTION"), u"") << "no section chosen yet";
  // The "LANG:" prefix chooses LANG for every plain key that follows, which is why the next line
  // finds the caption.
  EXPECT_EQ(table.GetLocalString(u"LANG:IDS_TEXT_APPNAME"), u"Quendrix");
  EXPECT_EQ(table.GetLocalString(u"IDS_ERROR_CAPTION"), u"错误");
  // A missing entry in the chosen section and an empty key both give an empty string.
  EXPECT_EQ(table.GetLocalString(u"IDS_MISSING"), u"");
  EXPECT_EQ(table.GetLocalString(u""), u"");

  // Window lookups move the current section, not the one of the language texts.
  EXPECT_EQ(table.GetValue(u"DIALOG_130:BUTTON_1014"), u"确定");
  // GetValue moved its own current section to DIALOG_130, but GetLocalString still reads LANG, so
  // the two lookups keep separate current sections.
  EXPECT_EQ(table.GetLocalString(u"IDS_ERROR_CAPTION"), u"错误");

  // An unknown section gives an empty string and still becomes the current section, so the plain
  // key that follows is empty as well.
  EXPECT_EQ(table.GetLocalString(u"NOSUCH:IDS_ERROR_CAPTION"), u"");
  EXPECT_EQ(table.GetLocalString(u"IDS_ERROR_CAPTION"), u"") << "the missing section stays chosen";
}

TEST_F(IniLocalLanTest, LookupsIgnoreTheCaseOfAsciiLetters) {
  LoadTable();
  EXPECT_EQ(table.GetLocalString(u"lang:ids_error_caption"), u"错误");
  // This finds IDS_TEXT_FAIL only because the lookup on the line above chose LANG. The entry is
  // stored in lowercase and is matched without regard to case.
  EXPECT_EQ(table.GetLocalString(u"IDS_TEXT_FAIL"), u"FAIL");
  // Section names are matched without regard to case too: dialog_102 finds [DIALOG_102].
  EXPECT_EQ(table.GetValue(u"dialog_102:LABEL_1002"), u"SN:");
}

// The default is returned only when there is no section to read: no document, a missing section,
// or a missing section that is still current.
TEST_F(IniLocalLanTest, GetValueWithADefaultUsesItWhereThereIsNoSectionToRead) {
  EXPECT_EQ(table.GetValue(u"LANG:IDS_TEXT_APPNAME", u"fallback"), u"fallback") << "no document";
  LoadTable();
  EXPECT_EQ(table.GetValue(u"NOSUCH:IDS_TEXT_APPNAME", u"fallback"), u"fallback");
  // The failed NOSUCH lookup stays current, so the plain key again has no section and gets the
  // default.
  EXPECT_EQ(table.GetValue(u"IDS_TEXT_APPNAME", u"fallback"), u"fallback") << "the missing section stays current";
  EXPECT_EQ(table.GetValue(u"LANG:IDS_TEXT_APPNAME", u"fallback"), u"Quendrix");
  // LANG exists, so a missing entry in it gives an empty string, not the default.
  EXPECT_EQ(table.GetValue(u"IDS_MISSING", u"fallback"), u"") << "a missing entry of a section";
  EXPECT_EQ(table.GetValue(u"", u"fallback"), u"fallback");
}

TEST_F(IniLocalLanTest, DisplayModeGivesTheMainWindowItsTexts) {
  LoadTable();
  FakeWindow window(u"Template caption");
  FakeControl& write = window.Add(1001, ControlKind::Button, u"Write");
  FakeControl& sn = window.Add(1002, ControlKind::Static, u"SN");
  FakeControl& result = window.Add(1011, ControlKind::Static, u"stale");
  FakeControl& box = window.Add(1006, ControlKind::Other, u"typed");
  FakeControl& untagged = window.Add(0, ControlKind::Button, u"untagged");
  FakeControl& list = window.Add(1200, ControlKind::ListView, {}, {u"a", u"b", u"c"});

  // In display mode, with dialog 102 marked as the main window, the caption is built from
  // IDS_TEXT_APPNAME plus " V1.1.6" instead of DIALOG_TITLE.
  EXPECT_TRUE(table.TranslateWindow(window, false, 102, true));

  EXPECT_EQ(window.Caption(), u"Quendrix V1.1.6");
  // Each control's key is its kind's prefix plus its id: the button reads BUTTON_1001, and the
  // static reads label_1002 through the LABEL_ prefix.
  EXPECT_EQ(write.Text(), u"写入");
  EXPECT_EQ(sn.Text(), u"SN:");
  // Id 1011 has no LABEL_1011 entry, so its old text is cleared rather than kept.
  EXPECT_EQ(result.Text(), u"") << "a missing entry empties the text";
  // Controls of kind Other, and controls with id 0, are not touched.
  EXPECT_EQ(box.Text(), u"typed");
  EXPECT_EQ(untagged.Text(), u"untagged");
  // Column n reads LISTVIEW_1200_Header_n. There is no Header_2 key, so the third column is
  // emptied.
  EXPECT_EQ(list.Columns(), (std::vector<std::u16string>{u"Name", u"Value", u""}));
}

// A window that is not the main window takes its caption from DIALOG_TITLE in its own section.
// Cancel (id 1015) has no entry, so its text is emptied.
TEST_F(IniLocalLanTest, DisplayModeGivesOtherWindowsTheirStoredCaption) {
  LoadTable();
  FakeWindow mode(u"Mode");
  FakeControl& ok = mode.Add(1014, ControlKind::Button, u"OK");
  FakeControl& cancel = mode.Add(1015, ControlKind::Button, u"Cancel");
  EXPECT_TRUE(table.TranslateWindow(mode, false, 130, false));
  EXPECT_EQ(mode.Caption(), u"模式");
  EXPECT_EQ(ok.Text(), u"确定");
  EXPECT_EQ(cancel.Text(), u"");
}

// DIALOG_131 is not in the file, so the caption and every control text are emptied, yet
// TranslateWindow still returns true.
TEST_F(IniLocalLanTest, AWindowWithoutASectionLosesAllItsTexts) {
  LoadTable();
  FakeWindow page(u"Page");
  FakeControl& select = page.Add(1016, ControlKind::Button, u"select");
  FakeControl& start = page.Add(1026, ControlKind::Static, u"Start:");
  EXPECT_TRUE(table.TranslateWindow(page, false, 131, false));
  EXPECT_EQ(page.Caption(), u"");
  EXPECT_EQ(select.Text(), u"");
  EXPECT_EQ(start.Text(), u"");
}

// With no IDS_TEXT_APPNAME, the app name part is empty and the caption is only " V1.1.6", with its
// leading space.
TEST_F(IniLocalLanTest, AMainWindowWithoutAnApplicationNameShowsTheVersionAlone) {
  LoadTable(IniFile({u"[LANG]", u"IDS_ERROR_CAPTION=Error"}));
  FakeWindow window(u"Quendrix");
  EXPECT_TRUE(table.TranslateWindow(window, false, 102, true));
  EXPECT_EQ(window.Caption(), u" V1.1.6");
}

// The walk over the controls stops at the control of Unknown kind. Controls after it keep their
// text, and the call still returns true.
TEST_F(IniLocalLanTest, AControlOfUnknownKindEndsTheVisit) {
  LoadTable();
  FakeWindow window(u"Quendrix");
  FakeControl& write = window.Add(1001, ControlKind::Button, u"Write");
  window.Add(1500, ControlKind::Unknown, u"odd");
  FakeControl& sn = window.Add(1002, ControlKind::Static, u"SN");
  EXPECT_TRUE(table.TranslateWindow(window, false, 102, true));
  EXPECT_EQ(write.Text(), u"写入");
  EXPECT_EQ(sn.Text(), u"SN") << "not reached";
}

// With no table loaded, display mode returns false and leaves the caption and the controls as they
// were.
TEST_F(IniLocalLanTest, DisplayModeWithoutATableChangesNothing) {
  FakeWindow window(u"Quendrix");
  FakeControl& write = window.Add(1001, ControlKind::Button, u"Write");
  EXPECT_FALSE(table.TranslateWindow(window, false, 102, true));
  EXPECT_EQ(window.Caption(), u"Quendrix");
  EXPECT_EQ(write.Text(), u"Write");
}

// Capture mode keeps the loaded sections and adds DIALOG_130. Sections are written in name order
// and entries in key order, whatever order the controls were added in. Controls of kind Other and
// id-0 controls are skipped, while id 3 is written as BUTTON_3.
TEST_F(IniLocalLanTest, CaptureModeWritesTheWindowsTextsIntoTheFile) {
  LoadTable(IniFile({u"[LANG]", u"IDS_TEXT_APPNAME=Quendrix"}));
  FakeWindow mode(u"Mode");
  mode.Add(1015, ControlKind::Button, u"Cancel");
  mode.Add(1014, ControlKind::Button, u"OK");
  mode.Add(1013, ControlKind::Other, u"tabs");
  mode.Add(0, ControlKind::Static, u"untagged");
  mode.Add(3, ControlKind::Button, u"APPLY");
  mode.Add(1300, ControlKind::ListView, {}, {u"Item", u"值"});

  EXPECT_TRUE(table.TranslateWindow(mode, true, 130, false));

  EXPECT_EQ(mode.Caption(), u"Mode") << "capture leaves the window as it is";
  EXPECT_EQ(dir.Read("lang.ini"), IniFile({
                                      u"[DIALOG_130]",
                                      u"BUTTON_1014=OK",
                                      u"BUTTON_1015=Cancel",
                                      u"BUTTON_3=APPLY",
                                      u"DIALOG_TITLE=Mode",
                                      u"LISTVIEW_1300_Header_0=Item",
                                      u"LISTVIEW_1300_Header_1=值",
                                      u"[LANG]",
                                      u"IDS_TEXT_APPNAME=Quendrix",
                                  }));
}

// The caption (300 units) is cut to 259 units and the button text to 255 when written. Reading
// them back with a new table shows the stored lengths.
TEST_F(IniLocalLanTest, CaptureModeCutsLongTexts) {
  LoadTable();
  FakeWindow window(std::u16string(300, u'C'));
  window.Add(1001, ControlKind::Button, std::u16string(300, u'B'));
  EXPECT_TRUE(table.TranslateWindow(window, true, 140, false));

  CIniLocalLan saved;
  ASSERT_TRUE(saved.Load(PathOf("lang.ini")));
  EXPECT_EQ(saved.GetValue(u"DIALOG_140:DIALOG_TITLE"), std::u16string(259, u'C'));
  // The plain key reads DIALOG_140 because the GetValue call on the line above chose that section.
  EXPECT_EQ(saved.GetValue(u"BUTTON_1001"), std::u16string(255, u'B'));
}

// The failed Load still keeps the path. Capture then creates the missing sub/deeper folders and
// leaves a zero-byte file there, while the table stays unloaded.
TEST_F(IniLocalLanTest, CaptureModeWithoutATableWritesAnEmptyFileWhereTheTableWasExpected) {
  EXPECT_FALSE(table.Load(PathOf("sub/deeper/lang.ini")));
  FakeWindow window(u"Quendrix");
  window.Add(1001, ControlKind::Button, u"Write");

  EXPECT_TRUE(table.TranslateWindow(window, true, 102, true));

  struct stat status {};
  ASSERT_EQ(::stat(dir.File("sub/deeper/lang.ini").c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 0);
  EXPECT_EQ(table.GetLocalString(u"IDS_ERROR_CAPTION"), u"IDS_ERROR_CAPTION") << "still not loaded";
}

// Save("") fails. A save to a new path succeeds and makes that path the table's file path, and a
// new table can load what was written.
TEST_F(IniLocalLanTest, SaveNeedsAPath) {
  EXPECT_FALSE(table.Save(u""));
  LoadTable();
  EXPECT_TRUE(table.Save(PathOf("copy.ini")));
  EXPECT_EQ(table.GetFilePath(), PathOf("copy.ini"));
  CIniLocalLan copy;
  ASSERT_TRUE(copy.Load(PathOf("copy.ini")));
  EXPECT_EQ(copy.GetLocalString(u"LANG:IDS_ERROR_CAPTION"), u"错误");
}

TEST_F(IniLocalLanTest, TranslateMenuNamesItemsByTheirPositions) {
  LoadTable();
  FakeMenu bar;
  FakeMenu& setting = bar.AddSubmenu(u"Setting");
  setting.AddItem(32775, u"Mode");
  setting.AddSeparator();
  setting.AddItem(32776, u"Read");
  FakeMenu& help = bar.AddSubmenu(u"Help");
  FakeMenu& language = help.AddSubmenu(u"Language");
  language.AddItem(32778, u"Chinese");
  language.AddItem(32779, u"English");

  FakeWindow window(u"Quendrix");
  // TranslateWindow leaves DIALOG_102 as the current section, and TranslateMenu reads its MENU_
  // keys from there. A top-level item at position i reads MENU_i, and its sub-item j reads
  // MENU_i_j.
  EXPECT_TRUE(table.TranslateWindow(window, false, 102, true));  // selects DIALOG_102, as at start-up
  table.TranslateMenu(&bar, u"MENU");
  // A null menu is accepted, and the texts checked below show that it did not undo the first call.
  table.TranslateMenu(nullptr, u"MENU");

  EXPECT_EQ(bar.Text(0), u"设置");
  EXPECT_EQ(setting.Text(0), u"模式");
  // Separators keep their "----" text but still take up a position, so the item after the
  // separator reads MENU_0_2.
  EXPECT_EQ(setting.Text(1), u"----") << "separators are passed over";
  EXPECT_EQ(setting.Text(2), u"读取") << "positions count separators too";
  EXPECT_EQ(bar.Text(1), u"帮助");
  EXPECT_EQ(help.Text(0), u"语言");
  EXPECT_EQ(language.Text(0), u"中文");
  // MENU_1_0_1 is not in the file, so the second language item is emptied.
  EXPECT_EQ(language.Text(1), u"") << "a missing key empties the caption";
}

class CreateFolderPathTest : public ::testing::Test {
 protected:
  // True only when the path exists and is a directory, so a plain file with that name does not
  // count.
  bool IsFolder(const std::string& name) const {
    struct stat status {};
    return ::stat(dir.File(name).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  }
  std::u16string PathOf(const std::string& name) const { return text::FromUtf8(dir.File(name)); }

  TempDir dir;
};

// Each missing level is created. A trailing slash, a path that already exists, backslashes and a
// doubled separator are all accepted.
TEST_F(CreateFolderPathTest, CreatesEveryMissingFolderOfThePath) {
  EXPECT_TRUE(CIniLocalLan::CreateFolderPath(PathOf("a/b/c")));
  EXPECT_TRUE(IsFolder("a/b/c"));
  EXPECT_TRUE(CIniLocalLan::CreateFolderPath(PathOf("a/b/c/d/")));
  EXPECT_TRUE(IsFolder("a/b/c/d"));
  EXPECT_TRUE(CIniLocalLan::CreateFolderPath(PathOf("a/b")));
  EXPECT_TRUE(CIniLocalLan::CreateFolderPath(PathOf("x") + u"\\y\\\\z"));
  EXPECT_TRUE(IsFolder("x/y/z"));
}

TEST_F(CreateFolderPathTest, FailsWhereAFileStandsInTheWay) {
  dir.Write("file", "x");
  // The call fails when a part of the path is a regular file, because no folder can be created
  // beneath it.
  EXPECT_FALSE(CIniLocalLan::CreateFolderPath(PathOf("file/sub")));
}

}  // namespace
