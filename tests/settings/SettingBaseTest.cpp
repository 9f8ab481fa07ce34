/*
 * Exercises the key handling of CSettingBase through PlainStore, a minimal subclass over a
 * temporary file that SetUp loads before each test. A "Section:Name" key also makes that section
 * current, so later keys without a section resolve there. Section and entry names are matched
 * without regard to case or surrounding spaces. Written() shows the document as it would be saved,
 * with sections and entries in name order and CRLF line ends.
 */
#include <gtest/gtest.h>

#include "settings/IniDocument.h"
#include "settings/SettingBase.h"
#include "support/TempDir.h"

namespace {

// The smallest store: the common load step and a plain write of the document.
class PlainStore : public CSettingBase {
 public:
  // LoadDocument is the base's shared load step, which also records the path.
  bool Load(const std::u16string& path) override { return LoadDocument(path); }
  // Saving fails when no document is loaded.
  bool Save(const std::u16string& path) override { return document_ && document_->Save(path); }
  std::u16string Written() const { return document_ ? document_->Format() : u"<none>"; }
};

class SettingBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // LangPath keeps a leading space and a trailing backslash, so the test can show that values
    // come back unchanged.
    dir_.Write("store.ini", "[Language]\nSelected=2\nLangPath= lang\\\n[System]\nDebug=1\n");
    ASSERT_TRUE(store_.Load(Path()));
  }
  std::u16string Path() const { return dir_.WidePath() + u"store.ini"; }

  TempDir dir_;
  PlainStore store_;
};

TEST_F(SettingBaseTest, ASectionKeySelectsTheSectionOfTheFollowingPlainKeys) {
  EXPECT_EQ(store_.GetValue(u"Language:LangPath"), u" lang\\");
  EXPECT_EQ(store_.GetValue(u"selected"), u"2");
  EXPECT_EQ(store_.GetValue(u"Debug"), u"");  // still in Language
  // Spaces and case differ from the file and the key still finds System's Debug, which also makes
  // System current.
  EXPECT_EQ(store_.GetValue(u" system : DEBUG "), u"1");
  EXPECT_EQ(store_.GetValue(u"Debug"), u"1");
}

TEST_F(SettingBaseTest, AMissingSectionMakesTheFollowingPlainKeysEmpty) {
  EXPECT_EQ(store_.GetValue(u"System:Debug"), u"1");
  // A missing section still becomes current: the plain Debug read that follows is empty, and a
  // plain SetValue is refused instead of creating the section, so Written stays as loaded.
  EXPECT_EQ(store_.GetValue(u"Network:Debug"), u"");
  EXPECT_EQ(store_.GetValue(u"Debug"), u"");
  EXPECT_FALSE(store_.SetValue(u"Debug", u"0"));
  EXPECT_EQ(store_.Written(), u"[Language]\r\nLangPath= lang\\\r\nSelected=2\r\n[System]\r\nDebug=1\r\n");
}

TEST_F(SettingBaseTest, SetValueCreatesSectionsAndEntriesAsNamed) {
  // A qualified set creates Network; the plain Port that follows lands in it because Network is
  // now current.
  EXPECT_TRUE(store_.SetValue(u"Network:Host", u"a"));
  EXPECT_TRUE(store_.SetValue(u"Port", u"1"));
  EXPECT_TRUE(store_.SetValue(u"Network:url:path", u"b"));  // the entry name keeps later colons
  EXPECT_TRUE(store_.SetValue(u"Network:", u"c"));          // the empty entry name
  // The empty key names no entry: setting fails and reading gives empty.
  EXPECT_FALSE(store_.SetValue(u"", u"d"));
  EXPECT_EQ(store_.GetValue(u""), u"");
  EXPECT_EQ(store_.GetValue(u"Network:"), u"c");
  EXPECT_EQ(store_.GetValue(u"HOST"), u"a");

  const std::u16string expected =
      u"[Language]\r\nLangPath= lang\\\r\nSelected=2\r\n"
      u"[Network]\r\n=c\r\nHost=a\r\nPort=1\r\nurl:path=b\r\n"
      u"[System]\r\nDebug=1\r\n";
  EXPECT_EQ(store_.Written(), expected);
  // Saving and reloading shows which entries survive a round trip.
  ASSERT_TRUE(store_.Save(Path()));
  ASSERT_TRUE(store_.Load(Path()));
  // The empty-named entry is written as a line starting with "=", which reading skips.
  EXPECT_EQ(store_.GetValue(u"Network:"), u"");
  EXPECT_EQ(store_.GetValue(u"Network:url:path"), u"b");
}

TEST_F(SettingBaseTest, WideStringPointersAreTheSameKeys) {
  const char16_t* key = u"System:Debug";
  EXPECT_EQ(store_.GetValue(key), u"1");
  // The cast makes the value go through the pointer overload as well.
  EXPECT_TRUE(store_.SetValue(u"Debug", static_cast<const char16_t*>(u"0")));
  // A null pointer key reads as empty text.
  EXPECT_EQ(store_.GetValue(static_cast<const char16_t*>(nullptr)), u"");
  EXPECT_EQ(store_.GetValue(u"Debug"), u"0");
}

TEST_F(SettingBaseTest, AFailedLoadLeavesTheStoreWithoutDocument) {
  EXPECT_EQ(store_.GetValue(u"System:Debug"), u"1");
  // A failed load still records its path and drops the previous document, so reads give empty and
  // writes are refused.
  EXPECT_FALSE(store_.Load(dir_.WidePath() + u"missing.ini"));
  EXPECT_EQ(store_.GetFilePath(), dir_.WidePath() + u"missing.ini");
  EXPECT_EQ(store_.GetValue(u"Debug"), u"");
  EXPECT_FALSE(store_.SetValue(u"System:Debug", u"1"));
  EXPECT_EQ(store_.Written(), u"<none>");
}

}  // namespace
