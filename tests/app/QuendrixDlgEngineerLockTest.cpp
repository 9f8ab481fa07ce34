// The engineer lock in the main window: with an engineer file the engineers' actions (the
// Mode dialog, resetting the counters, the loader) are greyed with a tip until an engineer
// unlocks; without one the window is as it always was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "QuendrixDlgTestStation.h"
#include "access/EngineerList.h"
#include "access/PasswordHash.h"
#include "support/RecordResults.h"

namespace {

constexpr char kPassword[] = "anna-secret";

// A control or menu command an engineer's action hangs on, as the operator finds it.
struct Gate {
  QString Name;
  bool Enabled;
  QString Tip;
};

std::vector<Gate> Gates(CQuendrixDlg& window) {
  std::vector<Gate> gates;
  for (const int id : {IDC_LOADER_BUTTON, IDC_LOADER_BOX}) {
    const QWidget* control = FindControl(&window, id);
    gates.push_back({QString::number(id), control->isEnabled(), control->toolTip()});
  }
  for (const int id : {ID_SETTING_MODE, ID_SETTING_RESET_COUNTERS}) {
    const QAction* action = window.MenuAction(id);
    gates.push_back({QString::number(id), action->isEnabled(), action->toolTip()});
  }
  return gates;
}

// A station whose engineer file names anna, in a folder of root's (the tests run as root)
// that nobody else may write, so that the lock trusts it.
class EngineerLockWindow : public ::testing::Test {
 protected:
  void SetUp() override { station.engineerFile = folder.File("engineers"); }

  void WriteEngineerFile() const {
    const auto hash = lock::HashPassword(kPassword, lock::PasswordCost::Minimum());
    ASSERT_TRUE(hash);
    folder.Write("engineers", lock::FormatEngineers({{"anna", *hash}}));
    ASSERT_EQ(::chmod(station.engineerFile.c_str(), 0640), 0);
  }

  CQuendrixDlg& Window() { return *station.window; }
  QString LockedTip() { return station.Text(u"IDS_TIP_ENGINEER_LOCKED"); }

  void ExpectLocked() {
    for (const Gate& gate : Gates(Window())) {
      SCOPED_TRACE(gate.Name.toStdString());
      EXPECT_FALSE(gate.Enabled);
      EXPECT_EQ(gate.Tip, LockedTip());
    }
    EXPECT_TRUE(Window().MenuAction(ID_SETTING_ENGINEER_UNLOCK)->isVisible());
    EXPECT_FALSE(Window().MenuAction(ID_SETTING_ENGINEER_LOCK)->isEnabled());
    EXPECT_FALSE(Window().Context().MayOverride());
  }

  void ExpectOpen() {
    for (const Gate& gate : Gates(Window())) {
      SCOPED_TRACE(gate.Name.toStdString());
      EXPECT_TRUE(gate.Enabled);
      EXPECT_NE(gate.Tip, LockedTip());
    }
    EXPECT_TRUE(Window().Context().MayOverride());
  }

  void Unlock(const std::string& name, const std::string& password) {
    station.engineerLogin = EngineerLogin{QString::fromStdString(name), QString::fromStdString(password)};
    Window().MenuAction(ID_SETTING_ENGINEER_UNLOCK)->trigger();
  }

  TempDir folder;
  Station station;
};

TEST_F(EngineerLockWindow, AnEngineerUnlocksTheGreyedActionsAndLocksThemAgain) {
  WriteEngineerFile();
  ASSERT_TRUE(station.Start());
  const QString title = Window().windowTitle();
  ExpectLocked();

  Unlock("anna", kPassword);
  EXPECT_EQ(station.engineerDialogs, 1);
  EXPECT_TRUE(station.messages.empty());
  ExpectOpen();
  EXPECT_TRUE(Window().MenuAction(ID_SETTING_ENGINEER_LOCK)->isEnabled());
  EXPECT_TRUE(Window().windowTitle().contains(QStringLiteral("anna"))) << Window().windowTitle().toStdString();
  Window().MenuAction(ID_SETTING_MODE)->trigger();
  EXPECT_EQ(station.modePools.size(), 1u) << "the Mode dialog opened";

  Window().MenuAction(ID_SETTING_ENGINEER_LOCK)->trigger();
  ExpectLocked();
  EXPECT_EQ(Window().windowTitle(), title);
}

// Every failure is told in a message box and leaves the actions greyed; a cancelled dialog
// tells nothing.
TEST_F(EngineerLockWindow, AFailedOrCancelledUnlockLeavesTheActionsLocked) {
  WriteEngineerFile();
  ASSERT_TRUE(station.Start());
  const struct {
    const char* What;
    std::optional<EngineerLogin> Login;
    size_t Messages;
  } cases[] = {
      {"wrong password", EngineerLogin{QStringLiteral("anna"), QStringLiteral("not-her-password")}, 1},
      {"unknown name", EngineerLogin{QStringLiteral("bob"), QString::fromLatin1(kPassword)}, 1},
      {"cancelled", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    station.messages.clear();
    station.engineerLogin = c.Login;
    Window().MenuAction(ID_SETTING_ENGINEER_UNLOCK)->trigger();
    ASSERT_EQ(station.messages.size(), c.Messages);
    if (c.Messages != 0) {
      EXPECT_EQ(station.messages[0].Icon, MessageIcon::Error);
    }
    ExpectLocked();
  }
}

// Without an engineer file nothing is greyed and nothing offers to unlock. A file that
// appears while the program runs locks at the next look: a menu that opens, or an action
// tried before anything looked again.
TEST_F(EngineerLockWindow, WithoutAFileNothingIsLockedUntilOneAppears) {
  ASSERT_TRUE(station.Start());
  for (const Gate& gate : Gates(Window())) {
    SCOPED_TRACE(gate.Name.toStdString());
    EXPECT_TRUE(gate.Enabled);
    EXPECT_TRUE(gate.Tip.isEmpty() || gate.Tip != LockedTip());
  }
  EXPECT_FALSE(Window().MenuAction(ID_SETTING_ENGINEER_UNLOCK)->isVisible());
  EXPECT_FALSE(Window().MenuAction(ID_SETTING_ENGINEER_LOCK)->isVisible());
  EXPECT_TRUE(Window().Context().MayOverride());

  WriteEngineerFile();
  FindControlAs<QPushButton>(&Window(), IDC_LOADER_BUTTON)->click();
  EXPECT_TRUE(station.filters.empty()) << "the file dialog opened";
  ExpectLocked();

  ASSERT_EQ(::unlink(station.engineerFile.c_str()), 0);
  auto* setting = qobject_cast<QMenu*>(Window().MenuAction(ID_SETTING_MODE)->parent());
  ASSERT_NE(setting, nullptr);
  emit setting->aboutToShow();
  for (const Gate& gate : Gates(Window())) {
    EXPECT_TRUE(gate.Enabled) << gate.Name.toStdString();
  }
  EXPECT_FALSE(Window().MenuAction(ID_SETTING_ENGINEER_UNLOCK)->isVisible());
}

// What engineers do at the station goes into the record's audit trail with the engineer's
// name and the operator signed in: the sign-in, an unlock refused (the name tried), an
// unlock, a Yes to writing a value issued to another job, a setting changed, the lock and
// the sign-out.
TEST_F(EngineerLockWindow, TheAuditTrailRecordsWhatAnEngineerDidAndARefusedUnlock) {
  WriteEngineerFile();
  station.Set("DSWR", "1");
  station.Set("AUTO", "0");
  ASSERT_TRUE(station.Start());
  record::CProductionRecord& record = *Window().Context().Record.Get();
  int64_t earlier = 0;
  ASSERT_TRUE(Took(record.BeginWriteJob({{ItemId::DS, "SN0100", ItemSource::Input}}), earlier));
  ASSERT_TRUE(Ok(record.FinishJob(earlier, record::JobResult::Pass, 10, "")));

  station.operatorTyped = QStringLiteral("op-7");
  Window().MenuAction(ID_SETTING_OPERATOR_SIGN_IN)->trigger();
  Unlock("anna", "not-her-password");
  Unlock("anna", kPassword);
  Window().show();
  station.answerYes = true;
  ASSERT_TRUE(WriteOneDevice(station, QStringLiteral("SN0100")));
  ASSERT_EQ(station.questions.size(), 1u);
  Window().MenuAction(ID_SETTING_AUTO)->trigger();
  Window().MenuAction(ID_SETTING_ENGINEER_LOCK)->trigger();
  Window().MenuAction(ID_SETTING_OPERATOR_SIGN_OUT)->trigger();

  std::vector<record::AuditEntry> trail;
  ASSERT_TRUE(Took(record.ListAudit({}), trail));
  std::reverse(trail.begin(), trail.end());
  const struct {
    record::AuditKind Kind;
    const char* Field;
    const char* New;
    const char* Detail;  // its start
    const char* Engineer;
  } expected[] = {
      {record::AuditKind::OperatorSignIn, "", "", "", ""},
      {record::AuditKind::UnlockRefused, "", "", "", "anna"},
      {record::AuditKind::EngineerUnlock, "", "", "", "anna"},
      {record::AuditKind::OverrideAnswer, "sn", "SN0100", "yes, issued to job 1 of station ", "anna"},
      {record::AuditKind::SettingChange, "AUTO", "1", "", "anna"},
      {record::AuditKind::EngineerLock, "", "", "", "anna"},
      {record::AuditKind::OperatorSignOut, "", "", "", ""},
  };
  ASSERT_EQ(trail.size(), std::size(expected));
  for (size_t i = 0; i < trail.size(); ++i) {
    SCOPED_TRACE(record::AuditKindName(expected[i].Kind));
    const record::AuditEvent& event = trail[i].Event;
    EXPECT_EQ(event.Kind, expected[i].Kind);
    EXPECT_EQ(event.Engineer, expected[i].Engineer);
    EXPECT_EQ(event.Operator, "op-7");
    EXPECT_EQ(event.Field, expected[i].Field);
    EXPECT_EQ(event.NewValue, expected[i].New);
    EXPECT_EQ(event.Detail.substr(0, std::string(expected[i].Detail).size()), expected[i].Detail);
  }
  EXPECT_FALSE(trail[1].Event.Detail.empty()) << "why the unlock was refused";
  EXPECT_EQ(trail[4].Event.OldValue, "0");
  std::vector<std::string> problems;
  ASSERT_TRUE(Took(record.VerifyAudit(std::nullopt), problems));
  EXPECT_TRUE(problems.empty());
}

// An unlock left idle ends by itself: the window greys the actions again without being
// asked, and the trail shows the lock, naming whose unlock ended.
TEST_F(EngineerLockWindow, AnUnlockLeftIdleLocksAgainAndIsRecorded) {
  WriteEngineerFile();
  ASSERT_TRUE(station.Start());
  Unlock("anna", kPassword);
  ExpectOpen();

  station.clockAhead = lock::CEngineerLock::kDefaultIdleLimit + std::chrono::seconds(1);
  auto* idleCheck = Window().findChild<QTimer*>(QStringLiteral("idleCheck"));
  ASSERT_NE(idleCheck, nullptr);
  idleCheck->start(1);  // its next round now rather than in seconds
  ASSERT_TRUE(ServeUntil([this] { return !Window().MenuAction(ID_SETTING_MODE)->isEnabled(); }))
      << "the window's own check greys the actions";
  ExpectLocked();

  std::vector<record::AuditEntry> trail;
  ASSERT_TRUE(Took(Window().Context().Record.Get()->ListAudit({}), trail));
  ASSERT_FALSE(trail.empty());
  EXPECT_EQ(trail.front().Event.Kind, record::AuditKind::EngineerLock);
  EXPECT_EQ(trail.front().Event.Engineer, "anna");
  EXPECT_EQ(trail.front().Event.Detail, "idle or engineer file changed");
  EXPECT_EQ(std::count_if(
                trail.begin(), trail.end(),
                [](const record::AuditEntry& entry) { return entry.Event.Kind == record::AuditKind::EngineerLock; }),
            1);
}

}  // namespace
