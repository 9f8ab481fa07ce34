// Operators in the main window: signing in by a badge scan or a typed id, the title naming
// who is signed in, a station that writes only for a signed-in operator, and each job's
// record naming who was.

#include <gtest/gtest.h>

#include <QAction>

#include "QuendrixDlgTestStation.h"
#include "app/controls/XListBox.h"
#include "text/SafeFormat.h"

namespace {

// Reads the text a control shows, found by its id; the operator line reads empty while nobody is
// signed in and nobody is required.
QString ControlText(CQuendrixDlg& window, int id) { return WidgetText(FindControl(&window, id)); }

// Gathers every row of the message list, first column only, so a test can look for the warnings
// the window posted while it started.
QStringList ListLines(CQuendrixDlg& window) {
  const CXListBox& list = *FindControlAs<CXListBox>(&window, IDC_MESSAGE_LIST);
  QStringList lines;
  for (int row = 0; row < list.LineCount(); ++row) lines << list.model()->index(row, 0).data().toString();
  return lines;
}

// The station's typed answer takes the place of the sign-in dialog: the text given here is what
// the operator typed, and triggering the menu item hands it to the window.
void SignIn(Station& station, const QString& typed) {
  station.operatorTyped = typed;
  station.window->MenuAction(ID_SETTING_OPERATOR_SIGN_IN)->trigger();
}

TEST(QuendrixDlgOperator, ASignInNamesTheOperatorInTheTitleAndARefusedIdSaysWhyAndKeepsTheOperator) {
  Station station;
  station.Set("Selected", "1");  // Chinese: the menu and the title's note are translated
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  const QString title = window.windowTitle();
  EXPECT_FALSE(window.MenuAction(ID_SETTING_OPERATOR_SIGN_OUT)->isEnabled());
  EXPECT_EQ(window.MenuAction(ID_SETTING_OPERATOR_SIGN_IN)->text(), QStringLiteral("操作员登录..."));

  EXPECT_EQ(ControlText(window, IDC_OPERATOR), QString());  // nobody, and nobody needed

  // The spaces around the typed id are dropped: the title and the operator line both show "badge
  // 0042".
  SignIn(station, QStringLiteral("  badge 0042  "));
  EXPECT_EQ(window.windowTitle(), title + QStringLiteral(" - 操作员 badge 0042"));
  EXPECT_EQ(ControlText(window, IDC_OPERATOR), QStringLiteral("操作员：badge 0042"));
  EXPECT_TRUE(window.MenuAction(ID_SETTING_OPERATOR_SIGN_OUT)->isEnabled());

  struct Refused {
    QString Typed;
    const char16_t* MessageKey;
  };
  // Each refused id is told with its own error: only spaces is empty, 65 characters is too long,
  // and an escape sequence is not printable. The loop checks that the operator signed in before
  // stays signed in after each refusal.
  const Refused refused[] = {
      {QStringLiteral("   "), u"IDS_ERROR_OPERATOR_EMPTY"},
      {QString(65, QLatin1Char('x')), u"IDS_ERROR_OPERATOR_TOO_LONG"},
      {QStringLiteral("ab\x1b[2J"), u"IDS_ERROR_OPERATOR_NOT_PRINTABLE"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.Typed.toStdString());
    station.messages.clear();
    SignIn(station, r.Typed);
    ASSERT_EQ(station.messages.size(), 1u);
    EXPECT_EQ(station.messages[0].Text, station.Text(r.MessageKey));
    EXPECT_EQ(station.messages[0].Icon, MessageIcon::Error);
    EXPECT_EQ(window.Operators().Current(), "badge 0042");
  }
  // An empty answer stands for a cancelled dialog, which tells nothing and keeps the current
  // operator.
  station.operatorTyped.reset();  // cancelled: nothing changes
  window.MenuAction(ID_SETTING_OPERATOR_SIGN_IN)->trigger();
  EXPECT_EQ(window.Operators().Current(), "badge 0042");

  window.MenuAction(ID_SETTING_OPERATOR_SIGN_OUT)->trigger();
  EXPECT_EQ(window.windowTitle(), title);
  EXPECT_EQ(ControlText(window, IDC_OPERATOR), QString());
  EXPECT_EQ(window.Operators().Current(), "");
  EXPECT_FALSE(window.MenuAction(ID_SETTING_OPERATOR_SIGN_OUT)->isEnabled());
}

// The whole road on the simulated bus: refused until somebody signs in, then written and
// recorded under who was signed in.
TEST(QuendrixDlgOperator, AStationThatRequiresAnOperatorWritesOnlyForOneAndRecordsWho) {
  Station station;
  station.Set("DSWR", "1");
  station.config += "\r\n[Production]\r\nRequireOperator=1\r\nOperatorIdleMinutes=30\r\n";
  ASSERT_TRUE(station.Start());
  CQuendrixDlg& window = *station.window;
  window.show();
  EXPECT_EQ(ControlText(window, IDC_OPERATOR), station.Text(u"IDS_TEXT_OPERATOR_NEEDED"));

  // The write is asked for with nobody signed in, so it ends in one IDS_ERROR_NO_OPERATOR message.
  ASSERT_TRUE(WriteOneDevice(station, QStringLiteral("SN0001")));
  ASSERT_EQ(station.messages.size(), 1u);
  EXPECT_EQ(station.messages[0].Text, station.Text(u"IDS_ERROR_NO_OPERATOR"));
  // The device is detached, and the test waits for the state line to show IDS_INFO_DEVICE_ON, so
  // the next write starts from a fresh arrival.
  station.Devsim("detach --all");
  const QString noDevice = station.Text(u"IDS_INFO_DEVICE_ON");
  ASSERT_TRUE(ServeUntil([&] { return WidgetText(FindControl(&window, IDC_DEVICE_STATE)) == noDevice; }));

  SignIn(station, QStringLiteral("Zoë 7"));
  station.messages.clear();
  ASSERT_TRUE(WriteOneDevice(station, QStringLiteral("SN0002")));
  ASSERT_TRUE(station.messages.empty()) << station.messages.front().Text.toStdString();

  // Only one job is in the record: the refused write left none, and the second names the operator
  // as trimmed at sign-in.
  const auto jobs = window.Context().Record.Get()->ListJobs(record::JobQuery{});
  ASSERT_TRUE(jobs);
  ASSERT_EQ(jobs->size(), 1u);
  EXPECT_EQ(jobs->front().Operator, "Zoë 7");
  EXPECT_EQ(jobs->front().Result, record::JobResult::Pass);
}

TEST(QuendrixDlgOperator, OperatorKeysNotUnderstoodAreToldAndTakeTheSafeSide) {
  Station station;
  // "yes" and "soon" are values the station cannot read for these keys, and the test expects a
  // warning for each.
  station.config += "\r\n[Production]\r\nRequireOperator=yes\r\nOperatorIdleMinutes=soon\r\n";
  ASSERT_TRUE(station.Start());
  // The warnings are posted, so the posted updates are served before the list is read.
  ServePosted();
  const QStringList lines = ListLines(*station.window);
  // The expected lines are the language's own warning formats with the value that was not
  // understood filled in, and each must appear exactly once.
  const QString require = QString::fromStdU16String(
      text::SafeFormat(station.window->Context().Language.GetLocalString(u"IDS_WARN_REQUIRE_OPERATOR"), {u"yes"}));
  const QString idle = QString::fromStdU16String(
      text::SafeFormat(station.window->Context().Language.GetLocalString(u"IDS_WARN_OPERATOR_IDLE"), {u"soon"}));
  EXPECT_EQ(lines.filter(require).size(), 1) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.filter(idle).size(), 1) << lines.join('\n').toStdString();
}

}  // namespace
