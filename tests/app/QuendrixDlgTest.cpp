/*
 * Drives the main window through its controls as an operator would: the template layout and texts,
 * the Write button in each mode and job state, the menu commands and Loader button, the refresh of
 * the item boxes, the posted UI updates and the lamp. Most tests build a Station, set config keys
 * with Set before Start, then click buttons, trigger menu actions or post updates through
 * window.Port(). ServePosted is called before the checks so that queued updates have reached the
 * window. The window's job state is read and set through the CJobControl in
 * Context().State.Control, which lets tests stage jobs without a device.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <optional>
#include <regex>
#include <thread>

#include "app/AboutDlg.h"
#include "app/ControlIds.h"
#include "app/DialogControl.h"
#include "app/DialogUnits.h"
#include "app/QuendrixDlgTestStation.h"
#include "app/controls/FontStatic.h"
#include "app/controls/XListBox.h"
#include "port/MessageLine.h"
#include "port/UiUpdate.h"

namespace {

// Reads any control's text through WidgetText, so labels, line edits and buttons can be compared
// the same way.
QString ControlText(CQuendrixDlg& window, int id) { return WidgetText(FindControl(&window, id)); }

// Each typed lookup finds a control by its dialog id and casts it to the class named. Callers use
// the pointer without a null check.
QLineEdit* Box(CQuendrixDlg& window, int id) { return FindControlAs<QLineEdit>(&window, id); }
CXListBox* MessageList(CQuendrixDlg& window) { return FindControlAs<CXListBox>(&window, IDC_MESSAGE_LIST); }
CFontStatic* ResultLine(CQuendrixDlg& window) { return FindControlAs<CFontStatic>(&window, IDC_RESULT); }

// Clicks the real button, so the press goes through the button's own signal rather than a direct
// call to a handler.
void PressWrite(CQuendrixDlg& window) { FindControlAs<QPushButton>(&window, IDC_WRITE)->click(); }

// Under the settings' lock: the device monitor reads the mode on its own thread.
void SetReadMode(CQuendrixDlg& window, bool read) {
  // The guard lives until the function returns, so the flag is written while the lock is held.
  auto guard = window.Settings().Guard();
  window.Settings().ReadMode = read;
}

// An ASSERT inside a void helper returns only from the helper. The test is marked failed, with the
// command id in the message, but the caller carries on.
void Trigger(CQuendrixDlg& window, int commandId) {
  QAction* action = window.MenuAction(commandId);
  ASSERT_NE(action, nullptr) << commandId;
  action->trigger();
}

// The raw int32_t is cast to LineStyle, which lets a test post style values outside the named
// ones, such as 7 below.
void PostLine(CQuendrixDlg& window, const std::u16string& text, int32_t style) {
  AddMessageLine(window.Port(), text, static_cast<LineStyle>(style));
}

// ---- The window as its template makes it ----

TEST(QuendrixDlgWindow, ControlsStandAtTheirTemplatePositionsWithTheirTexts) {
  // The window is built directly rather than through a Station, so the checks see the controls as
  // the constructor leaves them.
  CQuendrixDlg window{MainWindowDialogs{}};
  // Each entry gives the id, the Qt class the widget must inherit, its starting text and its
  // rectangle in dialog units.
  struct Control {
    int Id;
    const char* Class;
    const char* Text;
    QRect Units;
  };
  const Control controls[] = {
      {IDC_SN_LABEL, "QLabel", "SN:", {14, 22, 35, 8}},
      {IDC_SN_BOX, "QLineEdit", "", {52, 19, 190, 14}},
      {IDC_WIFIMAC_LABEL, "QLabel", "WIFIMAC:", {14, 39, 36, 8}},
      {IDC_WIFIMAC_BOX, "QLineEdit", "", {52, 37, 190, 14}},
      {IDC_LANMAC_LABEL, "QLabel", "LANMAC:", {14, 58, 35, 8}},
      {IDC_LANMAC_BOX, "QLineEdit", "", {52, 55, 190, 14}},
      {IDC_BTMAC_LABEL, "QLabel", "BTMAC:", {14, 75, 35, 8}},
      {IDC_BTMAC_BOX, "QLineEdit", "", {52, 74, 190, 14}},
      {IDC_IMEI_LABEL, "QLabel", "IMEI:", {14, 93, 35, 8}},
      {IDC_IMEI_BOX, "QLineEdit", "", {52, 92, 190, 14}},
      {IDC_LOADER_BUTTON, "QPushButton", "Loader", {14, 110, 30, 14}},
      {IDC_LOADER_BOX, "QLineEdit", "", {52, 111, 190, 14}},
      {IDC_LAMP, "QLabel", "", {254, 14, 53, 48}},
      {IDC_WRITE, "QPushButton", "Write", {254, 64, 54, 41}},
      {IDC_RESULT, "CFontStatic", "", {12, 132, 232, 23}},
      {IDC_MESSAGE_LIST, "CXListBox", "", {10, 158, 307, 109}},
      {IDC_DEVICE_STATE, "QLabel", "Not Found device", {21, 269, 281, 8}},
      {IDC_OPERATOR, "QLabel", "", {14, 5, 228, 10}},
  };
  // DialogUnits turns dialog units into pixels for the window's font, so the expected geometry
  // follows the font rather than fixed pixel values.
  const DialogUnits units(window.font());
  for (const Control& control : controls) {
    SCOPED_TRACE(control.Id);
    QWidget* widget = FindControl(&window, control.Id);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->inherits(control.Class));
    // Every control must carry its numeric id as its accessible description.
    EXPECT_EQ(widget->accessibleDescription(), QString::number(control.Id));
    EXPECT_EQ(ControlText(window, control.Id), QString::fromUtf8(control.Text));
    const QRect& u = control.Units;
    EXPECT_EQ(widget->geometry(), units.Rect(u.x(), u.y(), u.width(), u.height()));
  }
  // As the dialog's default button, Write is the button Enter in a line edit activates, and the
  // Enter test below depends on that.
  EXPECT_TRUE(FindControlAs<QPushButton>(&window, IDC_WRITE)->isDefault());
  EXPECT_TRUE(Box(window, IDC_LOADER_BOX)->isReadOnly());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Quendrix"));
}

// The OK button is found by id 1. Clicking it on the shown box accepts the dialog and hides it.
TEST(QuendrixDlgWindow, AboutBoxShowsNameVersionAndOk) {
  CAboutDlg about;
  EXPECT_EQ(about.windowTitle(), QStringLiteral("关于 Quendrix"));
  ASSERT_NE(about.findChild<QLabel*>(), nullptr);
  EXPECT_EQ(about.findChild<QLabel*>()->text(), QStringLiteral("Quendrix，1.0 版"));
  auto* ok = FindControlAs<QPushButton>(&about, 1);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), QStringLiteral("确定"));
  about.show();
  ok->click();
  EXPECT_EQ(about.result(), QDialog::Accepted);
  EXPECT_FALSE(about.isVisible());
}

// ---- The Write button ----

// A press refused before any job starts tells why and leaves the button as it found it:
// the next press tries again rather than only disarming.
TEST(QuendrixDlgWrite, PressesWithoutADeviceFailAndLeaveTheButtonAsItWas) {
  Station station;
  station.Set("DSWR", "1");
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  // A serial number is typed so that the refusal comes from the missing device and not from an
  // empty serial number.
  Box(window, IDC_SN_BOX)->setText(QStringLiteral("SN0001"));

  // Two presses prove the refusal repeats. The message count must grow by exactly one with each
  // press.
  for (size_t press = 1; press <= 2; ++press) {
    SCOPED_TRACE(press);
    PressWrite(window);
    // Lets the posted result and caption updates reach the window before they are checked.
    ServePosted();
    EXPECT_FALSE(window.Context().State.Control.IsArmed());
    EXPECT_FALSE(window.Context().State.Control.IsBusy());
    EXPECT_EQ(ControlText(window, IDC_WRITE), station.Text(u"IDS_TEXT_WRITE_BUTTON"));
    ASSERT_EQ(station.messages.size(), press);
    EXPECT_EQ(station.messages.back().Text, station.Text(u"IDS_ERROR_NO_USB_WRITE"));
    EXPECT_EQ(ResultLine(window)->text(), station.Text(u"IDS_TEXT_FAIL"));
  }
}

// Auto mode without a device is no refusal: the press arms the window, which waits for one.
TEST(QuendrixDlgWrite, AutoModePressWithoutADeviceArmsAndWaits) {
  Station station;
  station.Set("DSWR", "1");
  station.Set("AUTO", "1");
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  Box(window, IDC_SN_BOX)->setText(QStringLiteral("SN0001"));

  // With AUTO=1 the same missing device leads to an armed window with the Stop caption and no
  // message box.
  PressWrite(window);
  ServePosted();
  EXPECT_TRUE(window.Context().State.Control.IsArmed());
  EXPECT_EQ(ControlText(window, IDC_WRITE), station.Text(u"IDS_TEXT_STOP_BUTTON"));
  EXPECT_TRUE(station.messages.empty());
}

TEST(QuendrixDlgWrite, EnterInAnItemBoxPressesWriteAndEscapeEndsTheDialog) {
  Station station;
  station.Set("DSWR", "1");
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  // The window is shown and its events served before the key events are sent to the SN box.
  window.show();
  ServePosted();

  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(Box(window, IDC_SN_BOX), &enter);
  EXPECT_EQ(station.messages.size(), 1u);  // an empty serial number
  EXPECT_FALSE(window.Context().State.Control.IsArmed());

  // Escape in an item box rejects the dialog, which hides it with the result Rejected.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(Box(window, IDC_SN_BOX), &escape);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST(QuendrixDlgWrite, ArmedPressStopsAJobOrDisarms) {
  // Read is the mode set for the case, Stops says whether the press must ask for a stop, and
  // Caption is the key of the Write button's text afterwards.
  struct Case {
    bool Read;
    std::optional<CJobControl::Kind> Job;  // a job being run, of either kind
    bool Stops;
    const char16_t* Caption;
  };
  const Case cases[] = {
      {false, CJobControl::Kind::Write, true, u"IDS_TEXT_STOPING_BUTTON"},
      {true, CJobControl::Kind::Read, true, u"IDS_TEXT_STOPING_BUTTON"},
      // Whatever the mode, a running job is the one a press stops.
      {false, CJobControl::Kind::Read, true, u"IDS_TEXT_STOPING_BUTTON"},
      {true, CJobControl::Kind::Write, true, u"IDS_TEXT_STOPING_BUTTON"},
      {false, std::nullopt, false, u"IDS_TEXT_WRITE_BUTTON"},
      {true, std::nullopt, false, u"IDS_TEXT_READ_BUTTON"},
  };
  Station station;
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  CJobControl& control = window.Context().State.Control;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Read << c.Job.has_value() << c.Stops);
    SetReadMode(window, c.Read);
    // Each case starts armed. With a job, TryStart followed by Running puts the control into the
    // running state the press must find.
    control.SetArmed(true);
    if (c.Job) {
      ASSERT_TRUE(control.TryStart(*c.Job));
      control.Running(*c.Job);
    }

    PressWrite(window);
    // A stop request leaves the window armed while the job winds down. With no job the press only
    // disarms, and the caption goes back to Write or Read as the mode says.
    EXPECT_EQ(control.StopRequested(), c.Stops);
    EXPECT_EQ(control.IsArmed(), c.Stops);
    EXPECT_EQ(ControlText(window, IDC_WRITE), station.Text(c.Caption));
    // Ends the staged job so that the next case starts with no job running; the return value is
    // not needed here.
    if (c.Job) (void)control.Finish(false);
  }
  EXPECT_TRUE(station.messages.empty());
}

// A job that has disarmed the window may still be finishing: a press asks it to stop and
// starts nothing beside it.
TEST(QuendrixDlgWrite, PressWhileADisarmingJobFinishesStartsNothing) {
  Station station;
  station.Set("DSWR", "1");
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  CJobControl& control = window.Context().State.Control;
  for (const auto kind : {CJobControl::Kind::Write, CJobControl::Kind::Read}) {
    SCOPED_TRACE(kind == CJobControl::Kind::Read ? "read job" : "write job");
    ASSERT_TRUE(control.TryStart(kind));
    control.Running(kind);
    // Disarming after Running reproduces a job that has already disarmed the window but has not
    // yet finished.
    control.SetArmed(false);

    PressWrite(window);
    ServePosted();
    EXPECT_FALSE(control.IsArmed());
    EXPECT_TRUE(control.IsRunning(kind));
    EXPECT_FALSE(control.Finish(true)) << "the stop asked keeps the window disarmed";
    // Only the job-done update brings back the idle Write caption once the job has finished.
    window.Port().PostUiUpdate(UI_JOB_DONE, 0);
    ServePosted();
    EXPECT_EQ(ControlText(window, IDC_WRITE), station.Text(u"IDS_TEXT_WRITE_BUTTON"));
  }
  EXPECT_TRUE(station.messages.empty()) << "no preparation ran";
}

// No ServePosted comes before the checks, so the refusal of a read-mode press without a device is
// shown directly by the press itself.
TEST(QuendrixDlgWrite, ReadModePressPreparesTheReadJob) {
  Station station;
  station.Set("READ", "1");
  station.Set("DSWR", "1");
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;

  PressWrite(window);
  EXPECT_FALSE(window.Context().State.Control.IsArmed());
  EXPECT_EQ(ControlText(window, IDC_WRITE), station.Text(u"IDS_TEXT_READ_BUTTON"));
  ASSERT_EQ(station.messages.size(), 1u);
  EXPECT_EQ(station.messages[0].Text, station.Text(u"IDS_ERROR_NO_USB_READ"));
}

// ---- A fresh station: no item selected ----

QStringList ListLines(CQuendrixDlg& window) {
  // Collects the text of every row in column 0 of the message list, in order.
  const CXListBox& list = *MessageList(window);
  QStringList lines;
  for (int row = 0; row < list.LineCount(); ++row) lines << list.model()->index(row, 0).data().toString();
  return lines;
}

// The window says where to choose the items, at start-up and after a change of the settings
// that still selects none, once in a row; a press refused for it changes nothing else.
TEST(QuendrixDlgFreshStation, SaysWhereToChooseTheItemsAndARefusedPressChangesNothing) {
  // The Selected key holds the language (1 or 2, as the language test shows), so the guidance line
  // is checked in both languages.
  for (const char* selected : {"2", "1"}) {
    SCOPED_TRACE(selected);
    Station station;
    station.Set("Selected", selected);
    ASSERT_TRUE(station.Start());
    CQuendrixDlg& window = *station.window;
    ServePosted();
    const QString guide = station.Text(u"IDS_INFO_CHOOSE_ITEMS");
    // filter keeps the lines that contain the guidance text. Exactly one must be there after
    // start-up.
    EXPECT_EQ(ListLines(window).filter(guide).size(), 1) << ListLines(window).join('\n').toStdString();

    // The counters text is kept so that the refused press can be shown to leave it unchanged.
    const QString counters = ControlText(window, IDC_COUNTERS);
    PressWrite(window);
    ServePosted();
    EXPECT_FALSE(window.Context().State.Control.IsArmed());
    EXPECT_FALSE(window.Context().State.Control.IsBusy());
    EXPECT_EQ(ControlText(window, IDC_WRITE), station.Text(u"IDS_TEXT_WRITE_BUTTON"));
    EXPECT_EQ(ControlText(window, IDC_COUNTERS), counters);
    ASSERT_EQ(station.messages.size(), 1u);
    EXPECT_EQ(station.messages[0].Text, station.Text(u"IDS_ERROR_NO_WRITE"));

    // Mode closed with OK, still nothing chosen: the line is the list's last word already.
    station.modeAnswer = [](CIniSettingBase&) { return true; };
    // Two OKs in a row with nothing chosen must still leave a single guidance line, not add one
    // each time.
    Trigger(window, ID_SETTING_MODE);
    Trigger(window, ID_SETTING_MODE);
    ServePosted();
    EXPECT_EQ(ListLines(window).filter(guide).size(), 1);
    // Read mode needs no items; back out of it, the line comes again.
    Trigger(window, ID_SETTING_READ);
    ServePosted();
    EXPECT_EQ(ListLines(window).filter(guide).size(), 0);
    Trigger(window, ID_SETTING_READ);
    ServePosted();
    EXPECT_EQ(ListLines(window).filter(guide).size(), 1);
    // Once an item is chosen, no more.
    station.modeAnswer = [](CIniSettingBase& settings) {
      // This answer selects the DS item, so the Mode OK that follows ends the guidance, even after
      // read mode is left again.
      settings.Item(ItemId::DS).Selected = 1;
      return true;
    };
    Trigger(window, ID_SETTING_MODE);
    Trigger(window, ID_SETTING_READ);
    Trigger(window, ID_SETTING_READ);
    ServePosted();
    EXPECT_EQ(ListLines(window).filter(guide).size(), 0);
  }
}

// The whole road of one device: attached on the bus, a loader file chosen, the Write
// button pressed, the job run through the device library, and the result line green.
TEST(QuendrixDlgWrite, PressWritesTheAttachedDeviceAndShowsSuccessInGreen) {
  Station station;
  station.Set("DSWR", "1");
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  window.show();
  // Runs one device through attach, loader choice, Write and the job, with SN0001 as the serial
  // number.
  ASSERT_TRUE(WriteOneDevice(station, QStringLiteral("SN0001")));

  EXPECT_TRUE(station.messages.empty());
  EXPECT_EQ(ResultLine(window)->text(), station.Text(u"IDS_TEXT_SUCCESS"));
  // Pixel (2, 2) lies inside the result line's border and must show the pure green background.
  EXPECT_EQ(ResultLine(window)->grab().toImage().pixelColor(2, 2), QColor(0, 255, 0));
  EXPECT_EQ(ControlText(window, IDC_WRITE), station.Text(u"IDS_TEXT_WRITE_BUTTON"));
  QStringList lines;
  const CXListBox& list = *MessageList(window);
  for (int row = 0; row < list.LineCount(); ++row) lines << list.model()->index(row, 0).data().toString();
  // Each of the boot-success and SN-pass lines must appear exactly once.
  for (const char16_t* key : {u"IDS_DOWN_BOOT_SUCCESS", u"IDS_INFO_SN_PASS"}) {
    EXPECT_EQ(lines.filter(station.Text(key)).size(), 1) << lines.join('\n').toStdString();
  }
  // After a successful write the SN box keeps the serial number that was written.
  EXPECT_EQ(Box(window, IDC_SN_BOX)->text(), QStringLiteral("SN0001"));
}

// ---- Menu commands and the Loader button ----

TEST(QuendrixDlgMenu, ReadTogglesModeCaptionBoxesAndClearsTheList) {
  Station station;
  station.Set("DSWR", "1");
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  // A line is posted first so that clearing the list on entering read mode can be seen.
  PostLine(window, u"a line", LINE_NORMAL);
  ServePosted();
  ASSERT_EQ(MessageList(window)->LineCount(), 1);
  Box(window, IDC_SN_BOX)->setText(QStringLiteral("typed"));

  Trigger(window, ID_SETTING_READ);
  ServePosted();
  EXPECT_TRUE(window.Settings().ReadMode);
  EXPECT_TRUE(window.MenuAction(ID_SETTING_READ)->isChecked());
  EXPECT_EQ(ControlText(window, IDC_WRITE), station.Text(u"IDS_TEXT_READ_BUTTON"));
  // Saved reads back the value stored for the key, so the toggle is persisted, not only held in
  // memory.
  EXPECT_EQ(station.Saved("READ"), "1");
  EXPECT_EQ(MessageList(window)->LineCount(), 0);
  EXPECT_TRUE(Box(window, IDC_SN_BOX)->text().isEmpty());
  // Read mode empties the SN box and disables it.
  EXPECT_FALSE(Box(window, IDC_SN_BOX)->isEnabled());

  // No ServePosted is needed before these checks: the mode, the check mark, the caption and the
  // saved value change during the trigger itself.
  Trigger(window, ID_SETTING_READ);
  EXPECT_FALSE(window.Settings().ReadMode);
  EXPECT_FALSE(window.MenuAction(ID_SETTING_READ)->isChecked());
  EXPECT_EQ(ControlText(window, IDC_WRITE), station.Text(u"IDS_TEXT_WRITE_BUTTON"));
  EXPECT_EQ(station.Saved("READ"), "0");
  EXPECT_TRUE(Box(window, IDC_SN_BOX)->isEnabled());
}

TEST(QuendrixDlgMenu, AutoAndResetToggleTheirFlagAndSave) {
  struct Case {
    int Command;
    // A pointer to member lets one loop check a different settings flag for each command.
    bool CIniSettingBase::*Flag;
    const char* Key;
  };
  const Case cases[] = {
      {ID_SETTING_AUTO, &CIniSettingBase::AutoMode, "AUTO"},
      {ID_SETTING_RESET, &CIniSettingBase::Reboot, "Reboot"},
  };
  Station station;
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Key);
    // The flags start false, so the first trigger sets the flag and the second clears it, saving
    // "1" and then "0".
    for (const bool expected : {true, false}) {
      Trigger(window, c.Command);
      EXPECT_EQ(window.Settings().*c.Flag, expected);
      EXPECT_EQ(window.MenuAction(c.Command)->isChecked(), expected);
      EXPECT_EQ(station.Saved(c.Key), expected ? "1" : "0");
    }
  }
  // Neither command touches the read mode.
  EXPECT_FALSE(window.Settings().ReadMode);
}

TEST(QuendrixDlgMenu, LanguageCommandsSelectSaveAndTellTheOperator) {
  struct Case {
    int Command;
    int Selected;
  };
  // Chinese is chosen twice in a row: choosing the language already in use still saves the choice
  // and still tells the operator.
  const Case cases[] = {{ID_LANGUAGE_CHINESE, 1}, {ID_LANGUAGE_CHINESE, 1}, {ID_LANGUAGE_ENGLISH, 2}};
  Station station;
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  const QString caption = window.windowTitle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Command);
    // Cleared for each case, so each command must raise exactly one information box.
    station.messages.clear();
    Trigger(window, c.Command);
    EXPECT_EQ(window.Settings().SelectedLanguage, c.Selected);
    EXPECT_EQ(station.Saved("Selected"), std::to_string(c.Selected));
    EXPECT_EQ(window.MenuAction(ID_LANGUAGE_CHINESE)->isChecked(), c.Selected == 1);
    EXPECT_EQ(window.MenuAction(ID_LANGUAGE_ENGLISH)->isChecked(), c.Selected == 2);
    ASSERT_EQ(station.messages.size(), 1u);
    EXPECT_EQ(station.messages[0].Text, station.Text(u"IDS_INFO_SELECT_LAN"));
    EXPECT_EQ(station.messages[0].Caption, QStringLiteral("Info"));
    EXPECT_EQ(station.messages[0].Icon, MessageIcon::Information);
  }
  // Texts on screen stay in the language of this start.
  EXPECT_EQ(window.MenuAction(ID_LANGUAGE_CHINESE)->text(), QStringLiteral("Chinese"));
  EXPECT_EQ(window.windowTitle(), caption);
}

TEST(QuendrixDlgMenu, ModeSavesAndRefreshesOnlyOnOk) {
  Station station;
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  // This answer selects DS but returns false, as a Cancel would. Nothing is saved, and the SN box
  // stays disabled.
  station.modeAnswer = [](CIniSettingBase& settings) {
    settings.DS.Selected = 1;
    return false;
  };
  Trigger(window, ID_SETTING_MODE);
  EXPECT_EQ(station.Saved("DSWR"), "0");
  EXPECT_FALSE(Box(window, IDC_SN_BOX)->isEnabled());

  // This answer changes nothing itself. The "1" saved on OK can only come from the selection made
  // during the cancelled run, so Cancel left that change in the in-memory settings.
  station.modeAnswer = [](CIniSettingBase&) { return true; };
  Trigger(window, ID_SETTING_MODE);
  EXPECT_EQ(station.Saved("DSWR"), "1");
  EXPECT_TRUE(Box(window, IDC_SN_BOX)->isEnabled());
}

TEST(QuendrixDlgMenu, FolderOpensTheLogFolderAndAboutTheAboutBox) {
  Station station;
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;

  Trigger(window, ID_HELP_FOLDER);
  ASSERT_EQ(station.openedFolders.size(), 1u);
  // The folder is opened as a local-file URL of the station's Log/ directory.
  EXPECT_EQ(station.openedFolders[0], QUrl::fromLocalFile(QString::fromStdString(station.dir.File("Log/"))));

  Trigger(window, IDM_ABOUTBOX);
  EXPECT_EQ(station.aboutBoxes, 1);
}

TEST(QuendrixDlgMenu, LoaderButtonFillsTheLoaderBoxAndCancelEmptiesIt) {
  Station station;
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  auto* loader = FindControlAs<QPushButton>(&window, IDC_LOADER_BUTTON);

  // chosenFile is the path the station's file dialog hands back to the Loader button.
  station.chosenFile = QStringLiteral("/tmp/loader.bin");
  loader->click();
  EXPECT_EQ(Box(window, IDC_LOADER_BOX)->text(), QStringLiteral("/tmp/loader.bin"));
  ASSERT_EQ(station.filters.size(), 1u);
  // The file dialog is given one filter string: images and loaders together, then all files.
  EXPECT_EQ(station.filters[0], QStringLiteral("Firmware(*.img),Loader(*.bin) (*.img *.bin);;All File(*.*) (*)"));

  // An empty answer, as from a cancelled file dialog, empties the Loader box.
  station.chosenFile.clear();
  loader->click();
  EXPECT_TRUE(Box(window, IDC_LOADER_BOX)->text().isEmpty());
  // The chosen loader path must not find its way into the log path.
  EXPECT_EQ(window.Settings().LogPath.find(u"loader"), std::u16string::npos);
}

// ---- RefreshItemControls ----

TEST(QuendrixDlgRefresh, EnablesExactlyTheSelectedInputItemsOutsideReadMode) {
  Station station;
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  CIniSettingBase& settings = window.Settings();
  // Each Item holds a reference to the real setting, so the loop below changes the window's
  // settings directly.
  struct Item {
    int Box;
    ItemSetting& Setting;
    int Selected, SourceNumber;
    bool Enabled;
  };
  // Only items with a nonzero Selected and source number 0 are enabled. For example, LANMAC (7, 0)
  // is enabled, WIFIMAC (1, 1) is not, and BTMAC (0, 0) is not.
  const Item items[] = {
      {IDC_SN_BOX, settings.DS, 1, 0, true},     {IDC_WIFIMAC_BOX, settings.WM, 1, 1, false},
      {IDC_BTMAC_BOX, settings.BM, 0, 0, false}, {IDC_LANMAC_BOX, settings.LM, 7, 0, true},
      {IDC_IMEI_BOX, settings.IM, 1, 2, false},
  };
  for (const bool read : {false, true}) {
    SCOPED_TRACE(read);
    settings.ReadMode = read;
    for (const Item& item : items) {
      item.Setting.Selected = item.Selected;
      item.Setting.SourceNumber = item.SourceNumber;
      // Every box gets "old" so that the refresh's clearing of every box can be seen.
      Box(window, item.Box)->setText(QStringLiteral("old"));
    }
    window.RefreshItemControls();
    for (const Item& item : items) {
      SCOPED_TRACE(item.Box);
      EXPECT_TRUE(Box(window, item.Box)->text().isEmpty());
      // In read mode every box is disabled, whatever its selection.
      EXPECT_EQ(Box(window, item.Box)->isEnabled(), item.Enabled && !read);
    }
  }
}

TEST(QuendrixDlgRefresh, ResetsTheResultLineAndTheListLook) {
  Station station;
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  window.Port().PostUiUpdate(UI_RESULT, RESULT_SUCCESS);
  ServePosted();
  // A success result turns the background colour on first, so that the refresh can be shown to
  // turn it off again.
  ASSERT_TRUE(ResultLine(window)->UseBackColour);

  window.RefreshItemControls();
  ServePosted();
  const CFontStatic& result = *ResultLine(window);
  EXPECT_EQ(result.FaceName, QStringLiteral("宋体"));
  EXPECT_EQ(result.FontHeight, 50);
  EXPECT_TRUE(result.Bold);
  EXPECT_TRUE(result.Centre);
  EXPECT_TRUE(result.VCentre);
  EXPECT_EQ(result.TextColour, QColor(Qt::black));
  EXPECT_FALSE(result.UseBackColour);
  EXPECT_TRUE(result.text().isEmpty());
  EXPECT_EQ(MessageList(window)->font().pixelSize(), 15);
  EXPECT_EQ(MessageList(window)->font().weight(), QFont::Normal);
}

// ---- WM_UI_UPDATE ----

TEST(QuendrixDlgUiUpdate, ListLinesTakeTheirStyleColoursAndClearEmptiesTheList) {
  Station station;
  station.Set("DSWR", "1");  // no guidance line among them
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  CXListBox& list = *MessageList(window);
  struct Case {
    int32_t Style;
    int Text, Back;
  };
  // Text and back colour indexes for each style. Style 7, which is not one of the named styles,
  // gets the same colours as LINE_ERROR.
  const Case cases[] = {{LINE_NORMAL, 1, 0}, {LINE_NOTE, 1, 6}, {LINE_ERROR, 1, 10}, {7, 1, 10}};
  for (const Case& c : cases) PostLine(window, u"Done", c.Style);
  ServePosted();
  ASSERT_EQ(list.LineCount(), 4);
  for (int row = 0; row < 4; ++row) {
    const QModelIndex index = list.model()->index(row, 0);
    // Each row's text ends with a tab, the posted text and a trailing space.
    EXPECT_TRUE(index.data().toString().endsWith(QStringLiteral("\tDone ")));
    // The whole line as a tooltip, where the list's edge cuts it.
    EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), index.data().toString());
    EXPECT_EQ(index.data(CXListBox::TextIndexRole).toInt(), cases[row].Text);
    EXPECT_EQ(index.data(CXListBox::BackIndexRole).toInt(), cases[row].Back);
  }

  // Posts are handled in their order: the clear removes only the lines before it.
  window.Port().PostUiUpdate(UI_LIST, LIST_CLEAR);
  PostLine(window, u"after", LINE_NORMAL);
  ServePosted();
  ASSERT_EQ(list.LineCount(), 1);
  EXPECT_TRUE(list.model()->index(0, 0).data().toString().contains(QStringLiteral("after")));
}

TEST(QuendrixDlgUiUpdate, LinesAndTextsFromWorkerThreadsArriveOnTheWindowsThread) {
  Station station;
  station.Set("DSWR", "1");  // no guidance line among them
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  std::u16string readBack;
  std::atomic<bool> finished{false};
  // The worker posts 50 lines, writes the SN box and reads it back, all from off the window's
  // thread.
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) PostLine(window, u"line", LINE_NORMAL);
    window.Port().ShowItemValue(ItemId::DS, u"from worker");
    readBack = window.Port().ItemText(ItemId::DS);
    finished = true;
  });
  // The main thread serves the window's events until the worker sets finished, and only then joins
  // it.
  window.Port().WaitServingEvents([&] { return finished.load(); });
  worker.join();
  // Handles any posts still queued before the list is counted.
  ServePosted();
  EXPECT_EQ(readBack, u"from worker");
  EXPECT_EQ(MessageList(window)->LineCount(), 50);
  // The port's line count must agree with the list's count.
  EXPECT_EQ(window.Port().MessageLineCount(), 50);
}

TEST(QuendrixDlgUiUpdate, ResultShowsSuccessFailAndClear) {
  struct Case {
    std::intptr_t Result;
    const char16_t* TextKey;
    bool UseBack;
    QColor Ground;
  };
  const Case cases[] = {
      {RESULT_SUCCESS, u"IDS_TEXT_SUCCESS", true, QColor(0, 255, 0)},
      {RESULT_FAIL, u"IDS_TEXT_FAIL", true, QColor(255, 0, 0)},
      {RESULT_CLEAR, nullptr, false, QColor()},
  };
  Station station;
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  window.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Result);
    window.Port().PostUiUpdate(UI_RESULT, c.Result);
    ServePosted();
    const CFontStatic& result = *ResultLine(window);
    EXPECT_EQ(result.text(), c.TextKey ? station.Text(c.TextKey) : QString());
    EXPECT_EQ(result.UseBackColour, c.UseBack);
    EXPECT_EQ(result.TextColour, QColor(Qt::black));
    if (c.UseBack) {
      EXPECT_EQ(result.BackColour, c.Ground);
      // The grabbed pixel shows the background as actually painted, not only the property that was
      // set.
      EXPECT_EQ(ResultLine(window)->grab().toImage().pixelColor(2, 2), c.Ground);
    }
  }
}

TEST(QuendrixDlgUiUpdate, JobDoneShowsTheIdleCaptionRefreshEmptiesBoxesOthersAreIgnored) {
  Station station;
  station.Set("DSWR", "1");
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  CJobControl& control = window.Context().State.Control;

  // In both modes a job's end, shown by the job-done post, leaves the window disarmed with the
  // idle caption of that mode.
  for (const bool read : {false, true}) {
    SetReadMode(window, read);
    control.SetArmed(true);
    (void)control.Finish(false);  // a job's end disarms; the posted update shows it
    window.Port().PostUiUpdate(UI_JOB_DONE, 0);
    ServePosted();
    EXPECT_FALSE(control.IsArmed());
    EXPECT_EQ(ControlText(window, IDC_WRITE), station.Text(read ? u"IDS_TEXT_READ_BUTTON" : u"IDS_TEXT_WRITE_BUTTON"));
  }
  SetReadMode(window, false);

  // A typed box, a Fail result and one list line give the ignored updates something visible to
  // leave alone.
  Box(window, IDC_SN_BOX)->setText(QStringLiteral("typed"));
  window.Port().PostUiUpdate(UI_RESULT, RESULT_FAIL);
  PostLine(window, u"kept", LINE_NORMAL);
  ServePosted();

  // Unknown kinds and result values change nothing.
  control.SetArmed(true);
  for (const auto& [kind, argument] : {std::pair<int, std::intptr_t>{1, 0}, {4, 0}, {99, 4}, {UI_RESULT, 9}}) {
    window.Port().PostUiUpdate(kind, argument);
  }
  ServePosted();
  // The window must still be armed after the ignored posts, as set just before them.
  EXPECT_TRUE(control.IsArmed());
  EXPECT_EQ(Box(window, IDC_SN_BOX)->text(), QStringLiteral("typed"));
  EXPECT_EQ(ResultLine(window)->text(), station.Text(u"IDS_TEXT_FAIL"));
  EXPECT_EQ(MessageList(window)->LineCount(), 1);

  // The refresh empties and enables the SN box and clears the result line, but keeps the message
  // list's one line.
  window.Port().PostUiUpdate(UI_REFRESH, 0);
  ServePosted();
  EXPECT_TRUE(Box(window, IDC_SN_BOX)->text().isEmpty());
  EXPECT_TRUE(Box(window, IDC_SN_BOX)->isEnabled());
  EXPECT_TRUE(ResultLine(window)->text().isEmpty());
  EXPECT_EQ(MessageList(window)->LineCount(), 1);
  control.SetArmed(false);
}

TEST(QuendrixDlgUiUpdate, AFailIsHeardUnlessTheStationTurnedTheSoundOff) {
  for (const bool soundOn : {true, false}) {
    SCOPED_TRACE(soundOn ? "sound on by default" : "FailSound=0");
    Station station;
    if (!soundOn)
      station.config = std::regex_replace(station.config, std::regex("\\[System\\]\n"), "[System]\nFailSound=0\n");
    ASSERT_TRUE(station.Start());
    // Four results with two of them Fail: two beeps with the sound on shows that only Fail beeps,
    // once for each post.
    for (const std::intptr_t result : {RESULT_SUCCESS, RESULT_CLEAR, RESULT_FAIL, RESULT_FAIL}) {
      station.window->Port().PostUiUpdate(UI_RESULT, result);
    }
    ServePosted();
    EXPECT_EQ(station.beeps, soundOn ? 2 : 0);
  }
}

// A line still queued when the window goes is freed with it (the leak checker sees it).
TEST(QuendrixDlgUiUpdate, LinesStillQueuedAtTheEndAreFreed) {
  Station station;
  ASSERT_TRUE(station.Start());
  PostLine(*station.window, u"never shown", LINE_NORMAL);
  // The window is destroyed while its line is still queued. The ServePosted after it must not
  // deliver the line to the destroyed window.
  station.window.reset();
  ServePosted();
}

// ---- The lamp ----

TEST(QuendrixDlgLamp, RedWithoutADeviceGreenWithOneWhiteTransparent) {
  Station station;
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  window.show();
  ServePosted();
  QWidget* lamp = FindControl(&window, IDC_LAMP);
  const QPoint centre = lamp->rect().center();

  // Thresholds rather than exact values allow for shading across the lamp picture.
  const QColor red = lamp->grab().toImage().pixelColor(centre);
  EXPECT_GT(red.red(), 180);
  EXPECT_LT(red.green(), 100);

  // Attaches a device in maskrom mode, then serves events until the window clears NoDevice.
  station.Devsim("attach --mode maskrom");
  ASSERT_TRUE(ServeUntil([&] { return !window.Context().State.NoDevice; }));
  ServePosted();
  const QImage green = lamp->grab().toImage();
  EXPECT_LT(green.pixelColor(centre).red(), 100);
  EXPECT_GT(green.pixelColor(centre).green(), 150);

  // The picture's white ground lets the window show through; the frame stays black.
  const QColor ground = window.palette().color(QPalette::Window);
  // A corner pixel inside the frame shows the window's own background colour, while pixel (0, 0)
  // on the frame is black.
  EXPECT_EQ(green.pixelColor(2, 2), ground);
  EXPECT_EQ(green.pixelColor(0, 0), QColor(Qt::black));
}

}  // namespace
