#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "settings/Configuration.h"
#include "settings/FakeWindow.h"
#include "settings/IniLocalLan.h"
#include "settings/IniSettingBase.h"
#include "support/DeadProcess.h"
#include "support/TempDir.h"
#include "text/TextCodec.h"

namespace {

std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

struct LanguageKeys {
  std::string langPath = "lang/";
  std::string selected = "1";
  std::string lang1File = "First.ini";
  std::string lang2File = "Second.ini";
  std::string debug = "0";
};

std::string LanguageFile(const std::string& appName, const std::string& caption) {
  return Lines({"[LANG]", "IDS_TEXT_APPNAME=" + appName, "IDS_ERROR_CAPTION=" + caption, "[DIALOG_102]",
                "BUTTON_1001=" + caption + " button", "MENU_0=" + caption + " menu"});
}

// A program folder with config.ini and two language files under lang/, and the main
// window with one button and a one-item menu.
class LoadConfigurationTest : public ::testing::Test {
 protected:
  LoadConfigurationTest() {
    std::filesystem::create_directory(dir.File("lang"));
    dir.Write("lang/First.ini", LanguageFile("First", "One"));
    dir.Write("lang/Second.ini", LanguageFile("Second", "Two"));
    button = &window.Add(1001, ControlKind::Button, u"Write");
    menu.AddItem(32775, u"Setting");
  }

  void WriteConfig(const LanguageKeys& keys) {
    dir.Write("config.ini",
              Lines({"[Language]", "LangPath=" + keys.langPath, "Selected=" + keys.selected,
                     "Lang1File=" + keys.lang1File, "Lang2File=" + keys.lang2File, "[System]", "Debug=" + keys.debug}));
  }

  bool Run() { return LoadConfiguration(dir.WidePath(), settings, language, window, &menu); }

  TempDir dir;
  CIniSettingBase settings;
  CIniLocalLan language;
  FakeWindow window{u"Quendrix"};
  FakeControl* button = nullptr;
  FakeMenu menu;
};

TEST_F(LoadConfigurationTest, TranslatesTheMainWindowFromTheSelectedLanguage) {
  for (const auto& [selected, appName, caption] :
       {std::tuple{"1", u"First", u"One"}, std::tuple{"2", u"Second", u"Two"}}) {
    SCOPED_TRACE(selected);
    LanguageKeys keys;
    keys.selected = selected;
    WriteConfig(keys);
    CIniLocalLan table;
    FakeWindow main(u"Quendrix");
    FakeControl& write = main.Add(1001, ControlKind::Button, u"Write");
    FakeMenu bar;
    bar.AddItem(32775, u"Setting");

    ASSERT_TRUE(LoadConfiguration(dir.WidePath(), settings, table, main, &bar));

    EXPECT_EQ(main.Caption(), std::u16string(appName) + u" V1.1.6");
    EXPECT_EQ(write.Text(), std::u16string(caption) + u" button");
    EXPECT_EQ(bar.Text(0), std::u16string(caption) + u" menu");
    EXPECT_EQ(table.GetLocalString(u"IDS_ERROR_CAPTION"), caption) << "plain keys read LANG";
  }
}

TEST_F(LoadConfigurationTest, FailsWithoutConfigIni) {
  EXPECT_FALSE(Run());
  EXPECT_FALSE(language.IsLoaded());
  EXPECT_EQ(window.Caption(), u"Quendrix");

  std::filesystem::create_directory(dir.File("config.ini"));
  EXPECT_FALSE(Run()) << "a folder named config.ini";
}

TEST_F(LoadConfigurationTest, FailsWithoutAReadableLanguageFile) {
  struct Case {
    const char* what;
    LanguageKeys keys;
  };
  const Case cases[] = {
      {"missing file", {.lang1File = "Missing.ini"}},
      {"a separator is not added", {.langPath = "lang"}},
      {"a trailing blank names another folder", {.langPath = "lang/ "}},
      {"the program folder itself", {.langPath = "", .lang1File = ""}},
      {"the language folder", {.lang1File = ""}},
      {"the folder in capture mode", {.lang1File = "", .debug = "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteConfig(c.keys);
    CIniLocalLan table;
    EXPECT_FALSE(LoadConfiguration(dir.WidePath(), settings, table, window, &menu));
    EXPECT_EQ(table.GetLocalString(u"IDS_ERROR_CAPTION"), u"IDS_ERROR_CAPTION");
    EXPECT_EQ(window.Caption(), u"Quendrix");
    EXPECT_EQ(button->Text(), u"Write");
  }
}

TEST_F(LoadConfigurationTest, DebugCapturesTheMainWindowInsteadOfTranslatingIt) {
  WriteConfig({.debug = "1"});

  ASSERT_TRUE(Run());

  EXPECT_EQ(window.Caption(), u"Quendrix");
  EXPECT_EQ(button->Text(), u"Write");
  EXPECT_EQ(menu.Text(0), u"Setting") << "the menu keeps its template texts";
  EXPECT_EQ(language.GetLocalString(u"IDS_ERROR_CAPTION"), u"One");

  CIniLocalLan saved;
  ASSERT_TRUE(saved.Load(dir.WidePath() + u"lang/First.ini"));
  EXPECT_EQ(saved.GetValue(u"DIALOG_102:DIALOG_TITLE"), u"Quendrix");
  EXPECT_EQ(saved.GetValue(u"BUTTON_1001"), u"Write");
  EXPECT_EQ(saved.GetValue(u"MENU_0"), u"One menu") << "entries not taken from the window stay";
}

// config.ini from another system's station: "\" between names. The existence test and
// the load take the same name, while the settings keep what was written.
TEST_F(LoadConfigurationTest, EveryFormOfTheLanguagePathFindsTheFile) {
  const std::string folderName = std::filesystem::path(dir.Path()).parent_path().filename();
  const LanguageKeys cases[] = {
      {.langPath = "lang\\"},
      {.langPath = "lang/"},
      {.langPath = ".\\lang\\"},
      {.langPath = "..\\" + folderName + "\\lang\\"},
      {.langPath = "", .lang1File = "lang\\First.ini"},
  };
  for (const LanguageKeys& keys : cases) {
    SCOPED_TRACE(keys.langPath + keys.lang1File);
    WriteConfig(keys);
    CIniLocalLan table;
    ASSERT_TRUE(LoadConfiguration(dir.WidePath(), settings, table, window, &menu));
    EXPECT_EQ(table.GetLocalString(u"IDS_ERROR_CAPTION"), u"One");
    EXPECT_EQ(text::ToUtf8(settings.LangPath + settings.Lang1File), keys.langPath + keys.lang1File);
    ASSERT_TRUE(settings.Save(u""));
    EXPECT_NE(dir.Read("config.ini").find("LangPath=" + keys.langPath + "\r\n"), std::string::npos);
  }
}

// Something that never ends where a file should be: the start fails as for a missing file,
// at once, without waiting for a writer or reading until memory runs out.
TEST_F(LoadConfigurationTest, FilesThatNeverEndFailTheStart) {
  ASSERT_EQ(::mkfifo(dir.File("lang/Fifo.ini").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.File("lang/Zero.ini"));
  const LanguageKeys cases[] = {
      {.lang1File = "Fifo.ini"},
      {.lang1File = "Zero.ini"},
      {.langPath = "../../../../../../../../../dev/", .lang1File = "zero"},
      {.langPath = "..\\..\\..\\..\\..\\..\\..\\..\\..\\dev\\", .lang1File = "zero"},
  };
  for (const LanguageKeys& keys : cases) {
    SCOPED_TRACE(keys.langPath + keys.lang1File);
    WriteConfig(keys);
    CIniLocalLan table;
    EXPECT_FALSE(LoadConfiguration(dir.WidePath(), settings, table, window, &menu));
    EXPECT_FALSE(table.IsLoaded());
  }

  std::filesystem::remove(dir.File("config.ini"));
  ASSERT_EQ(::mkfifo(dir.File("config.ini").c_str(), 0600), 0);
  EXPECT_FALSE(Run()) << "config.ini a FIFO";
  std::filesystem::remove(dir.File("config.ini"));
  std::filesystem::create_symlink("/dev/zero", dir.File("config.ini"));
  EXPECT_FALSE(Run()) << "config.ini a link to /dev/zero";
  EXPECT_FALSE(language.IsLoaded());
}

TEST_F(LoadConfigurationTest, TheStartRemovesTheTemporaryFilesOfKilledSaves) {
  WriteConfig({});
  const std::string dead = std::to_string(DeadProcessId());
  const std::string live = std::to_string(::getpid());
  for (const std::string& name : {"config.ini.tmp-" + dead + "-0", "config.ini.tmp-" + live + "-1",
                                  "lang/First.ini.tmp-" + dead + "-4", "lang/Second.ini.tmp-" + dead + "-2"}) {
    dir.Write(name, "[System]\r\n");
  }

  ASSERT_TRUE(Run());

  EXPECT_FALSE(std::filesystem::exists(dir.File("config.ini.tmp-" + dead + "-0")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("config.ini.tmp-" + live + "-1"))) << "a running save's file";
  EXPECT_FALSE(std::filesystem::exists(dir.File("lang/First.ini.tmp-" + dead + "-4")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("lang/Second.ini.tmp-" + dead + "-2"))) << "not the file read";
}

// Capture mode writes the window's texts into the language file; when that fails, the
// start fails rather than go on as if the texts were kept.
TEST_F(LoadConfigurationTest, ACaptureThatCannotBeWrittenFailsTheStart) {
  WriteConfig({.debug = "1"});
  const std::string before = dir.Read("lang/First.ini");
  // No file may grow past a few bytes, so the capture cannot be saved, even by root.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit oldLimit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
  rlimit small = oldLimit;
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool started = Run();
  setrlimit(RLIMIT_FSIZE, &oldLimit);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(started);
  EXPECT_EQ(dir.Read("lang/First.ini"), before);
}

TEST_F(LoadConfigurationTest, WithoutAMenuOnlyTheWindowIsTranslated) {
  WriteConfig({});
  EXPECT_TRUE(LoadConfiguration(dir.WidePath(), settings, language, window, nullptr));
  EXPECT_EQ(button->Text(), u"One button");
}

}  // namespace
