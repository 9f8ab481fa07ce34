#include <gtest/gtest.h>

#include <filesystem>

#include "record/RecordLocation.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Where a station's record goes by default, for the ways a program's config.ini can be
// laid out: the record must stay in the station folder even when the settings themselves
// lie one link further on, or a packaged station would start a second, empty record.
TEST(RecordLocation, TheRecordStaysInTheFolderTheProgramsConfigLinkNames) {
  enum class Layout { Plain, Link, LinkToLink, RelativeLink, NoSettings };
  struct Case {
    Layout Shape;
    const char* StationFolder;  // under the temporary folder
  };
  const Case cases[] = {
      {Layout::Plain, "program/"},        {Layout::Link, "station/"},       {Layout::LinkToLink, "station/"},
      {Layout::RelativeLink, "station/"}, {Layout::NoSettings, "program/"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directories(dir.File("program"));
    fs::create_directories(dir.File("station/settings"));
    dir.Write("station/settings/config.ini", "[System]\n");
    const std::string program = dir.File("program/");
    switch (c.Shape) {
      case Layout::Plain: dir.Write("program/config.ini", "[System]\n"); break;
      case Layout::Link:
        fs::copy_file(dir.File("station/settings/config.ini"), dir.File("station/config.ini"));
        fs::create_symlink(dir.File("station/config.ini"), program + "config.ini");
        break;
      case Layout::LinkToLink:
        fs::create_symlink("settings/config.ini", dir.File("station/config.ini"));
        fs::create_symlink(dir.File("station/config.ini"), program + "config.ini");
        break;
      case Layout::RelativeLink:
        fs::create_symlink("settings/config.ini", dir.File("station/config.ini"));
        fs::create_symlink("../station/config.ini", program + "config.ini");
        break;
      case Layout::NoSettings: break;
    }
    const std::string station = record::StationFolder(program);
    EXPECT_EQ(station, fs::canonical(dir.Path()).string() + "/" + c.StationFolder) << static_cast<int>(c.Shape);
    EXPECT_EQ(record::RecordPath(station, u""), station + "production.db");
  }
}

}  // namespace
