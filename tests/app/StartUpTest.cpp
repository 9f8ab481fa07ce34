#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <filesystem>

#include "app/ControlIds.h"
#include "app/DialogControl.h"
#include "app/QuendrixDlgTestStation.h"
#include "app/controls/LinePalette.h"
#include "app/controls/XListBox.h"
#include "log/RunLog.h"
#include "support/FakeDevAccess.h"
#include "text/TextCodec.h"

namespace {

namespace fs = std::filesystem;

QString ControlText(CQuendrixDlg& window, int id) { return WidgetText(FindControl(&window, id)); }

std::vector<fs::path> FilesIn(const std::string& folder) {
  std::vector<fs::path> files;
  if (fs::is_directory(folder)) {
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  }
  return files;
}

// The message list's lines, each after its time of day.
QStringList ListLines(CQuendrixDlg& window) {
  const CXListBox& list = *FindControlAs<CXListBox>(&window, IDC_MESSAGE_LIST);
  QStringList lines;
  for (int row = 0; row < list.LineCount(); ++row) lines << list.model()->index(row, 0).data().toString();
  return lines;
}

// The text of the station's one run log, or empty.
std::string RunLogOf(Station& station) {
  const auto logs = FilesIn(station.dir.File("Log/"));
  return logs.size() == 1 ? station.dir.Read("Log/" + logs[0].filename().string()) : "";
}

TEST(StartUp, OpensTranslatedWithItsLogFolderRunLogAndMonitor) {
  Station station;
  station.Set("LogPath", "");
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;

  EXPECT_TRUE(station.messages.empty());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Quendrix V1.1.6"));
  EXPECT_EQ(ControlText(window, IDC_WRITE), station.Text(u"IDS_TEXT_WRITE_BUTTON"));
  EXPECT_EQ(ControlText(window, IDC_DEVICE_STATE), QStringLiteral("No device found"));

  // An empty LogPath becomes the Log folder beside the executable, which is created and
  // receives the run log with its first line naming the window.
  const std::string logDir = station.dir.File("Log/");
  EXPECT_EQ(window.Settings().LogPath, text::FromUtf8(logDir));
  const auto logs = FilesIn(logDir);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(station.dir.Read("Log/" + logs[0].filename().string()).find("Quendrix V1.1.6 start run"),
            std::string::npos);

  // The monitor runs: an attached device shows in the device-state line within a cycle.
  station.Devsim("attach --mode maskrom");
  EXPECT_TRUE(
      ServeUntil([&] { return ControlText(window, IDC_DEVICE_STATE) == station.Text(u"IDS_INFO_DEVICE_MASKROM"); }));
}

TEST(StartUp, TranslatesTheMenuAndAppendsTheAboutEntryToHelp) {
  Station station;
  station.Set("Selected", "1");
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;

  const QList<QAction*> menus = window.findChild<QMenuBar*>()->actions();
  ASSERT_EQ(menus.size(), 2);
  const QList<QAction*> help = menus[1]->menu()->actions();
  ASSERT_EQ(help.size(), 4);
  EXPECT_TRUE(help[2]->isSeparator());
  EXPECT_EQ(help[3]->text(), QStringLiteral("关于 Quendrix(&A)..."));
  EXPECT_EQ(help[3]->data().toInt(), IDM_ABOUTBOX);

  // Chinese texts for the rest of the menu and the window.
  EXPECT_EQ(window.MenuAction(ID_LANGUAGE_CHINESE)->text(), QStringLiteral("中文"));
  EXPECT_EQ(ControlText(window, IDC_WRITE), station.Text(u"IDS_TEXT_WRITE_BUTTON"));
  EXPECT_TRUE(window.MenuAction(ID_LANGUAGE_CHINESE)->isChecked());
  EXPECT_FALSE(window.MenuAction(ID_LANGUAGE_ENGLISH)->isChecked());
}

TEST(StartUp, ReadModeStartsWithTheReadCaptionAndDisabledBoxes) {
  Station station;
  station.Set("READ", "1");
  station.Set("AUTO", "1");
  station.Set("DSWR", "1");
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;

  EXPECT_EQ(ControlText(window, IDC_WRITE), station.Text(u"IDS_TEXT_READ_BUTTON"));
  EXPECT_TRUE(window.MenuAction(ID_SETTING_READ)->isChecked());
  EXPECT_TRUE(window.MenuAction(ID_SETTING_AUTO)->isChecked());
  EXPECT_FALSE(window.MenuAction(ID_SETTING_RESET)->isChecked());
  EXPECT_FALSE(FindControl(&window, IDC_SN_BOX)->isEnabled());
}

TEST(StartUp, MissingConfigurationFailsWithItsMessage) {
  Station station;
  EXPECT_FALSE(station.Start(/*writeConfig=*/false));
  ASSERT_EQ(station.messages.size(), 1u);
  EXPECT_EQ(station.messages[0].Text, QStringLiteral("Loading config file failed!"));
  EXPECT_EQ(station.messages[0].Caption, QStringLiteral("ERROR"));
  EXPECT_EQ(station.messages[0].Icon, MessageIcon::Error);
}

TEST(StartUp, MissingLanguageFileFailsLikeAMissingConfiguration) {
  Station station;
  station.Set("Lang2File", "Klingon.ini");
  EXPECT_FALSE(station.Start());
  ASSERT_EQ(station.messages.size(), 1u);
  EXPECT_EQ(station.messages[0].Text, QStringLiteral("Loading config file failed!"));
}

TEST(StartUp, MissingDeviceLibraryIsReportedAndTheWindowStillOpens) {
  Station station;
  fs::remove(station.dir.File("libdevaccess.so"));
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;

  ASSERT_EQ(station.messages.size(), 1u);
  EXPECT_TRUE(station.messages[0].Text.startsWith(QStringLiteral("Initialize DevAccess library failed!\n")));
  EXPECT_EQ(station.messages[0].Caption, QStringLiteral("ERROR"));
  EXPECT_EQ(station.messages[0].Icon, MessageIcon::Error);

  // The rest of start-up still ran.
  EXPECT_EQ(ControlText(window, IDC_WRITE), station.Text(u"IDS_TEXT_WRITE_BUTTON"));
  EXPECT_FALSE(window.Context().State.LibraryReady);
  window.show();
  ServePosted();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(ControlText(window, IDC_DEVICE_STATE), QStringLiteral("No device found"));
}

TEST(StartUp, LogLevelFourWritesNoRunLog) {
  Station station;
  station.Set("LogLevel", "4");
  ASSERT_TRUE(station.Start());
  EXPECT_EQ(station.window->Context().RunLog, nullptr);
  EXPECT_TRUE(FilesIn(station.dir.File("Log/")).empty());
}

// The monitor sets the device-state line through blocking calls into the window; closing
// the window while it does so must stop it without a deadlock.
TEST(StartUp, ClosingTheWindowStopsTheMonitor) {
  Station station;
  station.Devsim("attach --mode loader");
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  window.show();
  ASSERT_TRUE(ServeUntil([&] { return !window.Context().State.NoDevice; }));

  window.close();
  EXPECT_FALSE(window.isVisible());
  const std::u16string before = window.Port().DeviceState();
  station.Devsim("detach --all");
  QThread::msleep(500);
  ServePosted();
  EXPECT_EQ(window.Port().DeviceState(), before);
  station.window.reset();
}

// ---- Why the device library failed ----

// A device library that refuses to start.
class RefusingLibrary : public FakeDevAccess {
 public:
  RefusingLibrary() { InitializeResult = 0; }
};

// Each cause has its own remedy, so each is told apart, in the window's language, with the
// path looked at: in the box (under the fixed first line), as a red line and in the run log.
TEST(StartUpLibrary, TellsWhyTheDeviceLibraryFailed) {
  enum class Setup { Nothing, DanglingLink, NotAnElf, Refusing };
  struct Case {
    const char* Name;
    Setup How;
    const char* Selected;  // the language: 1 Chinese, 2 English
    const char16_t* CauseKey;
    std::vector<std::string> Shows;  // besides the cause's own text: what the operator needs
  };
  const Case cases[] = {
      {"none chosen",
       Setup::Nothing,
       "2",
       u"IDS_ERROR_LIBRARY_NONE",
       {"sudo quendrix-bus sim", "sudo quendrix-bus hardware LIBRARY"}},
      {"none chosen, Chinese", Setup::Nothing, "1", u"IDS_ERROR_LIBRARY_NONE", {"sudo quendrix-bus sim"}},
      {"a link to nothing", Setup::DanglingLink, "2", u"IDS_ERROR_LIBRARY_MISSING", {}},
      {"not a library", Setup::NotAnElf, "2", u"IDS_ERROR_LIBRARY_UNLOADABLE", {"file too short"}},
      {"its start refused", Setup::Refusing, "1", u"IDS_ERROR_LIBRARY_REFUSED", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Station station;
    station.Set("Selected", c.Selected);
    const std::string path = station.dir.File("libdevaccess.so");
    fs::remove(path);
    if (c.How == Setup::DanglingLink) fs::create_symlink(station.dir.File("gone/libdevaccess.so"), path);
    if (c.How == Setup::NotAnElf) station.dir.Write("libdevaccess.so", "");
    if (c.How == Setup::Refusing) station.deviceLibrary = std::make_unique<RefusingLibrary>();
    ASSERT_TRUE(station.Start());
    CQuendrixDlg& window = *station.window;
    ServePosted();

    const QString first = station.Text(u"IDS_ERROR_LIBRARY_FAILED");
    QString cause = station.Text(c.CauseKey);
    cause.truncate(cause.indexOf(QLatin1Char('%')));  // the text up to its first argument
    ASSERT_EQ(station.messages.size(), 1u);
    const QString box = station.messages[0].Text;
    EXPECT_EQ(station.messages[0].Caption, QStringLiteral("ERROR"));
    EXPECT_EQ(station.messages[0].Icon, MessageIcon::Error);
    EXPECT_TRUE(box.startsWith(first + QLatin1Char('\n') + cause)) << box.toStdString();
    if (c.How != Setup::Refusing) {
      EXPECT_TRUE(box.contains(QString::fromStdString(path))) << box.toStdString();
    }
    for (const std::string& shown : c.Shows) EXPECT_TRUE(box.contains(QString::fromStdString(shown))) << shown;

    const QString line = first + QLatin1Char(' ') + box.mid(first.size() + 1);
    const CXListBox& list = *FindControlAs<CXListBox>(&window, IDC_MESSAGE_LIST);
    const QStringList lines = ListLines(window);
    const int row = static_cast<int>(lines.indexOf(QRegularExpression(".*" + QRegularExpression::escape(line) + ".*")));
    ASSERT_GE(row, 0) << lines.join('\n').toStdString();
    EXPECT_EQ(list.model()->index(row, 0).data(CXListBox::TextIndexRole).toInt(), LineColours(LINE_ERROR).Text);
    EXPECT_NE(RunLogOf(station).find(line.toStdString()), std::string::npos) << RunLogOf(station);
  }
}

// A device library that refuses as it loads is no reason for a start without a run log.
TEST(StartUpLibrary, TheRunLogExistsWhileTheFailureIsShown) {
  Station station;
  fs::remove(station.dir.File("libdevaccess.so"));
  bool logged = false;
  station.onMessage = [&](const Station::Message&) {
    logged = RunLogOf(station).find("start run") != std::string::npos;
  };
  ASSERT_TRUE(station.Start());
  EXPECT_TRUE(logged);
}

// ---- Starting armed (--arm) ----

const std::pair<const char*, const char*> kAutoSerialNumbers[] = {
    {"AUTO", "1"},      {"DSWR", "1"},      {"DSAI", "1"}, {"DSSS", "SN0001"},
    {"DSSC", "SN0001"}, {"DSSD", "SN0009"}, {"DSST", "9"}, {"DSSR", "9"},
};

// An unattended station: the device left attached over the restart is written at once, the
// window stays armed, and the next device is written as it arrives, with no one pressing.
TEST(StartUpArmed, WritesTheDeviceAttachedAtStartThenEachArrival) {
  Station station;
  for (const auto& [key, value] : kAutoSerialNumbers) station.Set(key, value);
  station.Devsim("attach --mode loader");
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  // The monitor has seen the device and, the window not being armed, let the arrival go:
  // the refresh it posts after that empties the item boxes.
  auto* serialBox = FindControlAs<QLineEdit>(&window, IDC_SN_BOX);
  serialBox->setText(QStringLiteral("not yet refreshed"));
  ASSERT_TRUE(ServeUntil([&] { return !window.Context().State.NoDevice.load() && serialBox->text().isEmpty(); }));

  ASSERT_TRUE(window.ArmAtStart());
  EXPECT_EQ(ControlText(window, IDC_WRITE), station.Text(u"IDS_TEXT_STOP_BUTTON"));
  ASSERT_TRUE(ServeUntil([&] { return station.Saved("DSSC") == "SN0002"; }));

  station.Devsim("detach --all");
  ASSERT_TRUE(ServeUntil([&] { return window.Context().State.NoDevice.load(); }));
  station.Devsim("attach --mode loader");
  ASSERT_TRUE(ServeUntil([&] { return station.Saved("DSSC") == "SN0003"; }));
  ASSERT_TRUE(ServeUntil([&] { return !window.Context().State.Control.IsBusy(); }));
  ServePosted();

  EXPECT_TRUE(window.Context().State.Control.IsArmed());
  EXPECT_EQ(ControlText(window, IDC_WRITE), station.Text(u"IDS_TEXT_STOP_BUTTON"));
  EXPECT_TRUE(station.messages.empty());
  const QStringList lines = ListLines(window);
  EXPECT_EQ(lines.filter(station.Text(u"IDS_INFO_SN_PASS")).size(), 1) << lines.join('\n').toStdString();
  EXPECT_NE(RunLogOf(station).find("Started armed (--arm)"), std::string::npos);
}

// Outside Auto mode a press writes the item boxes' values once, and in Read mode it reads:
// neither is unattended work, so the window opens disarmed and says why, without a box
// that nobody would be there to close.
TEST(StartUpArmed, RefusedOutsideAutoModeOrInReadMode) {
  const std::pair<const char*, const char*> cases[] = {{"0", "0"}, {"0", "1"}, {"1", "1"}};  // AUTO, READ
  for (const auto& [autoMode, readMode] : cases) {
    SCOPED_TRACE(std::string("AUTO=") + autoMode + " READ=" + readMode);
    Station station;
    for (const auto& [key, value] : kAutoSerialNumbers) station.Set(key, value);
    station.Set("AUTO", autoMode);
    station.Set("READ", readMode);
    ASSERT_TRUE(station.Start());
    CQuendrixDlg& window = *station.window;

    EXPECT_FALSE(window.ArmAtStart());
    ServePosted();
    EXPECT_FALSE(window.Context().State.Control.IsArmed());
    EXPECT_FALSE(window.Context().State.Control.IsBusy());
    EXPECT_EQ(ControlText(window, IDC_WRITE),
              station.Text(*readMode == '1' ? u"IDS_TEXT_READ_BUTTON" : u"IDS_TEXT_WRITE_BUTTON"));
    EXPECT_EQ(ListLines(window).filter(station.Text(u"IDS_ERROR_ARM_REFUSED")).size(), 1);
    EXPECT_TRUE(station.messages.empty());
    EXPECT_NE(RunLogOf(station).find("--arm refused"), std::string::npos);
  }
}

}  // namespace
