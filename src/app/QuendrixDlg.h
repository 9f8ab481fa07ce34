#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "access/EngineerLock.h"
#include "access/OperatorSignIn.h"
#include "app/QtMainWindowPort.h"
#include "app/label/LabelDialog.h"
#include "app/mode/LinePool.h"
#include "app/record/RecordWindow.h"
#include "engine/JobContext.h"
#include "settings/IniLocalLan.h"
#include "settings/IniSettingBase.h"

class CDevAccess;
class CDeviceMonitor;
class CFontStatic;
class CXListBox;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;

namespace record {
class CProductionRecord;
}

// What an engineer typed to unlock the station.
struct EngineerLogin {
  QString Name;
  QString Password;
};

// The windows the main window opens for the operator. Each one is a function so that
// tests can see what would be shown and answer in the operator's place.
struct MainWindowDialogs {
  std::function<void(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon)> MessageBox;
  // A question with Yes and No, No the default; true for Yes.
  std::function<bool(QWidget* owner, const QString& text, const QString& caption)> AskYesNo;
  // The chosen file, or an empty text when the operator cancelled.
  std::function<QString(QWidget* owner, const QString& filter)> ChooseFile;
  std::function<void(const QUrl& folder)> OpenFolder;
  std::function<void()> Beep;  // the short sound of a FAIL
  // True when the Mode dialog closed with OK. `pool`: the line's, shown instead of the
  // station's own ranges while the stations share them.
  std::function<bool(QWidget* owner, CIniSettingBase& settings, CIniLocalLan& language,
                     const std::optional<LinePool>& pool)>
      RunMode;
  std::function<void(QWidget* owner)> RunAbout;
  // The production record window on the open record, reprinting labels with `reprint`;
  // returns when it closed.
  std::function<void(QWidget* owner, record::CProductionRecord& record, CIniLocalLan& language,
                     const LabelReprinter& reprint)>
      RunRecord;
  // Setting > Label, doing what it does through `actions`; returns when it closed.
  std::function<void(QWidget* owner, CIniLocalLan& language, const LabelDialogActions& actions)> RunLabel;
  // An engineer's name and password (hidden as typed), or nothing when cancelled.
  std::function<std::optional<EngineerLogin>(QWidget* owner, CIniLocalLan& language)> AskEngineer;
  // What the operator scanned or typed to sign in, as it came; nothing when cancelled.
  std::function<std::optional<QString>(QWidget* owner, CIniLocalLan& language)> AskOperator;
  // The engineer file the window's lock reads. Empty, as a bundle that sets none leaves it:
  // no file, so no lock.
  std::string EngineerFile;
  // The time an engineer's unlock and an operator's sign-in go idle by.
  std::function<std::chrono::steady_clock::time_point()> Clock = std::chrono::steady_clock::now;

  // The real windows: message boxes, the file dialog, the desktop's folder view, the
  // Mode dialog, the About box, the question box, the record window, the label window and
  // the engineer's unlock dialog, the operator's sign-in dialog; the engineer file at its fixed place.
  static MainWindowDialogs Interactive();
};

// The main window: item boxes, loader box, lamp, Write button, result line, message list
// and device-state line, with the Setting and Help menus. It owns the settings record,
// the language table, the device library, the monitor and the state the jobs share.
class CQuendrixDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CQuendrixDlg(MainWindowDialogs dialogs = MainWindowDialogs::Interactive(), QWidget* parent = nullptr);
  ~CQuendrixDlg() override;

  // Runs the start-up sequence with the executable's folder (ending with "/"). False when
  // the configuration could not be loaded: the operator has been told, and the program
  // must end with exit status 255.
  bool StartUp(const std::u16string& moduleDir);
  // After StartUp, for unattended stations (--arm): arms the window as a Write press does in
  // Auto mode, so the device attached now is written at once and the monitor writes each
  // device that arrives after (see StartArmed). Refused when Auto mode is off or Read mode
  // is on, where a press would write the item boxes' values once or read: the window stays
  // disarmed, and a message line and a run-log line say why. True when the window is armed.
  bool ArmAtStart();
  // Before StartUp: the device library to use instead of the one beside the executable.
  void UseDeviceLibrary(std::unique_ptr<CDevAccess> device);

  // Empties the item boxes and enables those an operator types into, resets the result
  // line and the message list's look.
  void RefreshItemControls();
  // The check marks of Read, Auto, Reset and the two languages, from the settings.
  void UpdateMenuChecks();

  JobContext& Context() { return context_; }
  // Who works the station; the one place a trail of sign-ins connects to (SetListener).
  lock::COperatorSignIn& Operators() { return operators_; }
  CIniSettingBase& Settings() { return settings_; }
  MainWindowPort& Port() { return port_; }
  // The menu item that carries a command id, or nullptr.
  QAction* MenuAction(int commandId) const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Every way of ending the dialog (close box, Escape) stops the device side first, once.
  // Requests that come while the stop waits are ignored; one that comes while the window
  // serves a worker's call (a message box of the monitor or a job) is carried out after it.
  void done(int result) override;

 private:
  using Handler = void (CQuendrixDlg::*)();

  void BuildControls();
  void BuildMenu();
  QAction* AddCommand(QMenu* menu, const QString& text, int commandId, bool checkable, Handler handler);
  void AppendAboutEntry();
  void LoadLampPictures();
  void StartDeviceSide();
  // Stops the monitor and the job and waits for them, serving the window's events; runs
  // once, whoever asks and however often.
  void StopDeviceSide();

  void OnWriteButton();
  // True when Read mode is off and no item is selected for writing.
  [[nodiscard]] bool ItemsNeedChoosing() const;
  // While ItemsNeedChoosing, a note line says where to choose the items. Window thread.
  void GuideItemChoice();
  void OnLoaderButton();
  void OnMode();
  void OnRead();
  void OnAuto();
  void OnReset();
  void OnFolder();
  void OnChinese();
  void OnEnglish();
  void OnAbout();
  void OnProductionRecord();
  void OnLabel();
  void OnResetCounters();
  void OnEngineerUnlock();
  void OnEngineerLock();
  void OnOperatorSignIn();
  void OnOperatorSignOut();
  void RecordOperatorEvent(lock::OperatorEvent event, const std::string& id);

  // Whether an engineer's action may go ahead; one that does restarts the lock's idle time,
  // one that may not shows the lock as it now is. Window thread.
  [[nodiscard]] bool EngineerMayAct();
  // Greys the engineers' actions while the lock is locked, each with a tip that says why,
  // offers unlocking or locking as the state allows (neither without an engineer file) and
  // names the unlocked engineer in the title; an unlock found ended goes into the audit
  // trail. Reads the engineer file. Window thread.
  void ShowLock();
  void RecordLockEnded(const std::string& engineer);
  // config.ini's operator rules for the sign-in, each text not understood as a warning line
  // and a run-log line. After the run log was created; window thread.
  void ApplyOperatorRules();
  // Names the signed-in operator in the title and the operator line (which says one is
  // needed while nobody is and the station requires one) and offers signing out while one is; an
  // operator signed out for idleness since is told in a note line. Window thread.
  void ShowOperator();
  // The title: the window's own, then the operator and the unlocked engineer, when there are.
  void ShowTitle();

  void OnUiUpdate(CUiUpdateEvent& update);
  void ShowResult(std::intptr_t result);
  void PaintLamp();
  // Passed, failed and total from the record, of this station or, with "Whole line" checked
  // on a shared record, of every station; dashes while none is open. The check box shows
  // only on a shared record: a file has one station.
  void ShowCounters();
  std::optional<int64_t> LowestRangeLeft(record::CProductionRecord* record) const;
  QStringList AmberCounterLines(record::CProductionRecord* record);
  // The counters area's red lines: reports that failed for good.
  QStringList RedCounterLines();
  bool SharedRangesOn() const;
  // The open record, or null after telling the operator why there is none.
  record::CProductionRecord* RecordOrProblem();

  // Flips a flag and saves it (see ChangeSettings); its menu item's check follows.
  void ToggleSetting(bool CIniSettingBase::*flag, int commandId);
  // Runs `change` (true when it changed the settings: a dialog's OK), saves the settings and
  // adds one audit event per key whose saved value it changed, old and new. False when
  // `change` says nothing changed. Window thread.
  bool ChangeSettings(const std::function<bool()>& change);
  // Who acts at this station now, for the audit trail: the engineer the lock has unlocked
  // (none while locked); the operator stays empty until operators sign in. Reads the
  // engineer file. Any thread (the lock is thread-safe).
  AuditWho Who();
  void SelectLanguage(int selected);
  void SaveSettings();
  void SetWriteCaption(const char16_t* key);
  void ShowJobState();
  bool FailSoundOn() const;
  const char16_t* IdleCaptionKey() const;
  QString LocalString(const char16_t* key);
  void ShowMessage(const QString& text, const QString& caption, MessageIcon icon);

  MainWindowDialogs dialogs_;
  lock::CEngineerLock lock_;         // before the context: its jobs ask it until they are joined
  lock::COperatorSignIn operators_;  // before the context, for the same reason
  CIniSettingBase settings_;
  CIniLocalLan language_;
  CQtMainWindowPort port_;
  JobContext context_;
  std::unique_ptr<CDevAccess> device_;
  std::unique_ptr<CDeviceMonitor> monitor_;
  enum class DeviceSide { Running, Stopping, Stopped } deviceSide_ = DeviceSide::Running;
  QString title_;                  // the window's title without the operator's and the unlocked engineer's names
  std::string shownOperator_;      // the operator the title names
  std::string shownEngineer_;      // the unlocked engineer the title names
  bool operatorRequired_ = false;  // RequireOperator, as OperatorRules read it

  QMenuBar* menuBar_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  QAction* engineerSeparator_ = nullptr;
  QPushButton* writeButton_ = nullptr;
  QLineEdit* loaderBox_ = nullptr;
  QLabel* lamp_ = nullptr;
  CFontStatic* resultLine_ = nullptr;
  QLabel* counters_ = nullptr;
  int64_t labelsPending_ = 0;        // as the label sender last told (UI_LABELS)
  std::intptr_t reportBacklog_ = 0;  // as the report sender last told (UI_REPORTS)
  QCheckBox* wholeLine_ = nullptr;
  QLabel* operatorLine_ = nullptr;
  CXListBox* messageList_ = nullptr;
  QPixmap greenLamp_;
  QPixmap redLamp_;
};
