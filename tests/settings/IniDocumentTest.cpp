#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "settings/IniDocument.h"
#include "support/TempDir.h"
#include "text/TextCodec.h"

namespace {

std::u16string Reformat(std::u16string_view input) {
  CIniDocument document;
  document.Parse(input);
  return document.Format();
}

TEST(IniDocument, ReadsTheCommentedMixedCaseExampleAndWritesItSorted) {
  TempDir dir;
  dir.Write("example.ini",
            "; comment\n"
            "[system]\n"
            "Debug = 1\n"
            "[Language]\n"
            "Selected=2\n"
            "[SYSTEM]\n"
            "debug=0\n"
            "AUTO=1\n");
  CIniDocument document;
  ASSERT_TRUE(document.Load(dir.WidePath() + u"example.ini"));
  EXPECT_EQ(document.FindSection(u"System")->GetValue(u"DEBUG"), u"0");
  ASSERT_TRUE(document.Save(dir.WidePath() + u"example.ini"));
  EXPECT_EQ(dir.Read("example.ini"), "[Language]\r\nSelected=2\r\n[system]\r\nAUTO=1\r\nDebug=0\r\n");
}

TEST(IniDocument, LinesAreReadByTheHeaderAndEntryRules) {
  struct Case {
    const char* what;
    std::u16string input;
    std::u16string written;
  } cases[] = {
      {"empty input", u"", u""},
      {"headers differing in case and blanks are one section, first spelling kept", u" [ Network ]\n[network]\na=1\n",
       u"[Network]\r\na=1\r\n"},
      {"blanks after the closing bracket", u"[abc] \t\r\nx=1", u"[abc]\r\nx=1\r\n"},
      {"text after the closing bracket is no header", u"[a]\n[abc] x\n", u"[a]\r\n"},
      {"a lone bracket is no header", u"[\n[a\n", u""},
      {"empty brackets name the empty section", u"[]\nk=v", u"[]\r\nk=v\r\n"},
      {"entries before the first header are skipped", u"x=1\n[s]\n", u"[s]\r\n"},
      {"name trimmed, value kept with its blanks", u"[s]\n\t name \t= value\t \n", u"[s]\r\nname= value\t \r\n"},
      {"second = belongs to the value, empty value kept, leading = skipped", u"[s]\na=b=c\nc=\n  =d\n",
       u"[s]\r\na=b=c\r\nc=\r\n"},
      {"trailing carriage returns are line ends", u"[s]\r\r\nk=v\r\r\r\n", u"[s]\r\nk=v\r\n"},
      {"carriage returns alone do not end a line", u"[s]\rk=v\r[t]\rx=1\r", u""},
      {"comments are skipped unless they hold =", u"[s]\n;note\n#x\n;c=1\n", u"[s]\r\n;c=1\r\n"},
      {"the later of two lines wins, also across re-opened headers", u"[s]\nKey=1\n[t]\n[S]\nkey=2\n",
       u"[s]\r\nKey=2\r\n[t]\r\n"},
      {"only A-Z fold, so _ sorts before letters", u"[b]\n[B2]\n[a]\n[_]\n", u"[_]\r\n[a]\r\n[b]\r\n[B2]\r\n"},
      {"other letters do not fold and sort by code unit", u"[s]\n\u00e4=2\n\u00c4=1\nz=0\n",
       u"[s]\r\nz=0\r\n\u00c4=1\r\n\u00e4=2\r\n"},
      {"a prefix sorts first", u"[s]\nab=2\na=1\n", u"[s]\r\na=1\r\nab=2\r\n"},
      {"zero characters are text", std::u16string(u"[s]\nk=a\0b\n", 10), std::u16string(u"[s]\r\nk=a\0b\r\n", 12)},
      {"a header wins over an =", u"[a=b]\n", u"[a=b]\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Reformat(c.input), c.written) << c.what;
}

TEST(IniDocument, LookupsTrimAndFoldNamesAndKeepTheFirstSpelling) {
  CIniDocument document;
  CIniSection* section = document.AddSection(u"\tSystem ");
  EXPECT_EQ(section->Name(), u"System");
  EXPECT_EQ(document.AddSection(u"SYSTEM"), section);
  EXPECT_EQ(document.FindSection(u" system\t"), section);
  EXPECT_EQ(document.FindSection(u"System2"), nullptr);
  EXPECT_EQ(document.FindSection(u"System\u00a0"), nullptr);  // only spaces and tabs are trimmed

  section->SetValue(u" DsWr ", u" 1 ");
  EXPECT_EQ(section->FindEntry(u"dswr")->Name(), u"DsWr");
  EXPECT_EQ(section->GetValue(u"DSWR"), u" 1 ");
  EXPECT_EQ(section->GetValue(u"missing"), u"");
  EXPECT_EQ(section->AddEntry(u"new")->Value(), u"");
  EXPECT_EQ(section->FindEntry(u"DSWR")->Owner(), section);
  EXPECT_EQ(section->Owner(), &document);
}

TEST(IniDocument, LoadKeepsTheDocumentWhenTheFileCannotBeRead) {
  TempDir dir;
  CIniDocument document;
  document.AddSection(u"kept");
  EXPECT_FALSE(document.Load(dir.WidePath() + u"missing.ini"));
  EXPECT_FALSE(document.Load(dir.WidePath()));  // a folder opens but cannot be read
  EXPECT_NE(document.FindSection(u"kept"), nullptr);

  dir.Write("empty.ini", "");
  EXPECT_TRUE(document.Load(dir.WidePath() + u"empty.ini"));
  EXPECT_TRUE(document.GetSections().empty());
}

TEST(IniDocument, SavedBytesAreCodePage936AndInvalidBytesComeBackUnchanged) {
  TempDir dir;
  const std::string stored = "[LANG]\r\nIDS_TEXT_SUCCESS=\xB3\xC9\xB9\xA6\r\nRAW=\x81\xFF\x80\xD6\r\n";
  dir.Write("lang.ini", stored);
  CIniDocument document;
  ASSERT_TRUE(document.Load(dir.WidePath() + u"lang.ini"));
  EXPECT_EQ(document.FindSection(u"LANG")->GetValue(u"IDS_TEXT_SUCCESS"), u"\u6210\u529f");
  ASSERT_TRUE(document.Save(dir.WidePath() + u"lang.ini"));
  EXPECT_EQ(dir.Read("lang.ini"), stored);
}

TEST(IniDocument, AnEmptyDocumentIsSavedAsAnEmptyFile) {
  TempDir dir;
  dir.Write("config.ini", "[old]\r\n");
  ASSERT_TRUE(CIniDocument().Save(dir.WidePath() + u"config.ini"));
  EXPECT_EQ(dir.Read("config.ini"), "");
}

class IniDocumentSave : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("config.ini", kOld);
    document_.AddSection(u"System")->SetValue(u"DSSC", std::u16string(4096, u'7'));
  }

  // Nothing but config.ini and what the test put there may be left in the folder.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(dir_.Path())) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  static constexpr const char* kOld = "[System]\r\nDSSC=1\r\n";
  TempDir dir_;
  CIniDocument document_;
};

TEST_F(IniDocumentSave, AFolderThatDoesNotExistFailsTheSave) {
  EXPECT_FALSE(document_.Save(dir_.WidePath() + u"missing/config.ini"));
  EXPECT_EQ(Files(), std::vector<std::string>{"config.ini"});
}

TEST_F(IniDocumentSave, AFailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
  // The file size limit makes the write itself fail part way, even for root.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit oldLimit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
  rlimit small = oldLimit;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = document_.Save(dir_.WidePath() + u"config.ini");
  setrlimit(RLIMIT_FSIZE, &oldLimit);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(saved);
  EXPECT_EQ(dir_.Read("config.ini"), kOld);
  EXPECT_EQ(Files(), std::vector<std::string>{"config.ini"});
}

TEST_F(IniDocumentSave, AFolderInPlaceOfTheFileIsLeftAlone) {
  std::filesystem::create_directory(dir_.File("folder.ini"));
  EXPECT_FALSE(document_.Save(dir_.WidePath() + u"folder.ini"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.File("folder.ini")));
  EXPECT_EQ(Files(), (std::vector<std::string>{"config.ini", "folder.ini"}));
}

TEST_F(IniDocumentSave, ReplacesTheFileKeepingItsModeAndALinkToIt) {
  ASSERT_EQ(chmod(dir_.File("config.ini").c_str(), 0640), 0);
  ASSERT_EQ(symlink("config.ini", dir_.File("link.ini").c_str()), 0);
  ASSERT_TRUE(document_.Save(dir_.WidePath() + u"link.ini"));

  EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("link.ini")));
  EXPECT_EQ(dir_.Read("config.ini").size(), std::string("[System]\r\nDSSC=\r\n").size() + 4096);
  struct stat status {};
  ASSERT_EQ(stat(dir_.File("config.ini").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(Files(), (std::vector<std::string>{"config.ini", "link.ini"}));
}

}  // namespace
