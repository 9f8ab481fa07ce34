#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QUrl>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/ControlIds.h"
#include "app/DialogControl.h"
#include "app/QuendrixDlg.h"
#include "engine/DevAccess.h"
#include "record/ProductionRecord.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

// A station in a temporary folder, as the main window finds it beside its executable:
// config.ini, the language files in lang/ and the simulated device library, with a bus
// of its own. The window's dialogs are answered here and remembered.
class Station {
 public:
  struct Message {
    QString Text;
    QString Caption;
    MessageIcon Icon;
  };

  Station() {
    namespace fs = std::filesystem;
    fs::copy(testpaths::BinDir() + "/lang", dir.File("lang"), fs::copy_options::recursive);
    fs::create_symlink(testpaths::BinDir() + "/libdevaccess.so", dir.File("libdevaccess.so"));
    fs::create_directory(dir.File("bus"));
    if (const char* bus = std::getenv("DEVSIM_BUS_DIR")) previousBus_ = bus;
    setenv("DEVSIM_BUS_DIR", dir.File("bus").c_str(), 1);
    config = ReadFile(testpaths::SourceDir() + "/config/config.ini");
  }

  ~Station() {
    window.reset();
    if (previousBus_) {
      setenv("DEVSIM_BUS_DIR", previousBus_->c_str(), 1);
    } else {
      unsetenv("DEVSIM_BUS_DIR");
    }
  }

  // Changes a key of the config.ini that the next Start writes.
  void Set(const std::string& key, const std::string& value) {
    config = std::regex_replace(config, std::regex("(^|\n)" + key + "=[^\r\n]*"), "$1" + key + "=" + value);
  }

  // Writes config.ini, makes the window and runs its start-up; false when start-up failed.
  bool Start(bool writeConfig = true) {
    if (writeConfig) dir.Write("config.ini", config);
    window = std::make_unique<CQuendrixDlg>(Dialogs());
    if (deviceLibrary) window->UseDeviceLibrary(std::move(deviceLibrary));
    if (adoptedRecord) window->Context().Record.Adopt(std::move(adoptedRecord));
    return window->StartUp(dir.WidePath());
  }

  // The value of a key in config.ini as it now is on disk.
  std::string Saved(const std::string& key) const {
    std::smatch match;
    const std::string text = dir.Read("config.ini");
    if (!std::regex_search(text, match, std::regex("(^|\n)" + key + "=([^\r\n]*)"))) return "<missing>";
    return match[2];
  }

  // Runs the devsim command on this station's bus.
  void Devsim(const std::string& arguments) const {
    const std::string command = testpaths::BinDir() + "/devsim " + arguments + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  QString Text(const char16_t* key) {
    return QString::fromStdU16String(window->Context().Language.GetLocalString(key));
  }

  TempDir dir;
  std::string config;
  std::unique_ptr<CQuendrixDlg> window;

  std::unique_ptr<CDevAccess> deviceLibrary;  // set: the next Start uses it instead of the bus
  // Set: the next Start's window uses it instead of opening production.db.
  std::unique_ptr<record::CProductionRecord> adoptedRecord;

  std::vector<Message> messages;
  // Runs inside the message box, after the message was noted (on the window's thread).
  std::function<void(const Message&)> onMessage;
  QString chosenFile;  // what the file dialog answers; empty: cancelled
  int beeps = 0;
  std::vector<QString> filters;
  std::vector<QUrl> openedFolders;
  std::function<bool(CIniSettingBase&)> modeAnswer = [](CIniSettingBase&) { return false; };
  std::vector<std::optional<LinePool>> modePools;  // the pool each Mode dialog was given
  int aboutBoxes = 0;
  std::vector<Message> questions;  // Icon unused
  bool answerYes = false;
  std::vector<record::CProductionRecord*> recordWindows;  // the record each one was opened on
  LabelReprinter reprinter;                               // what the last record window reprinted with
  std::optional<LabelDialogActions> labelActions;         // what the last label window worked with
  std::string engineerFile;                               // the window's engineer file; empty: none, so no lock
  std::optional<EngineerLogin> engineerLogin;             // what the unlock dialog answers; nothing: cancelled
  int engineerDialogs = 0;
  std::optional<QString> operatorTyped;  // what the operator's sign-in dialog answers; nothing: cancelled
  // The window's idle clock: the steady clock moved on by what a test adds.
  std::chrono::steady_clock::duration clockAhead{};

 private:
  std::optional<std::string> previousBus_;

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  MainWindowDialogs Dialogs() {
    MainWindowDialogs dialogs;
    dialogs.MessageBox = [this](QWidget*, const QString& text, const QString& caption, MessageIcon icon) {
      messages.push_back({text, caption, icon});
      if (onMessage) onMessage(messages.back());
    };
    dialogs.ChooseFile = [this](QWidget*, const QString& filter) {
      filters.push_back(filter);
      return chosenFile;
    };
    dialogs.OpenFolder = [this](const QUrl& folder) { openedFolders.push_back(folder); };
    dialogs.Beep = [this] { ++beeps; };
    dialogs.RunMode = [this](QWidget*, CIniSettingBase& settings, CIniLocalLan&, const std::optional<LinePool>& pool) {
      modePools.push_back(pool);
      return modeAnswer(settings);
    };
    dialogs.RunAbout = [this](QWidget*) { ++aboutBoxes; };
    dialogs.AskYesNo = [this](QWidget*, const QString& text, const QString& caption) {
      questions.push_back({text, caption, MessageIcon::Information});
      return answerYes;
    };
    dialogs.RunRecord = [this](QWidget*, record::CProductionRecord& record, CIniLocalLan&,
                               const LabelReprinter& reprint) {
      recordWindows.push_back(&record);
      reprinter = reprint;
    };
    dialogs.RunLabel = [this](QWidget*, CIniLocalLan&, const LabelDialogActions& actions) { labelActions = actions; };
    dialogs.AskEngineer = [this](QWidget*, CIniLocalLan&) {
      ++engineerDialogs;
      return engineerLogin;
    };
    dialogs.AskOperator = [this](QWidget*, CIniLocalLan&) { return operatorTyped; };
    dialogs.EngineerFile = engineerFile;
    dialogs.Clock = [this] { return std::chrono::steady_clock::now() + clockAhead; };
    return dialogs;
  }
};

// Serves the window's events until the condition holds; false if it still does not
// after a generous limit (a safety net against a hang, not a timing requirement).
inline bool ServeUntil(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Handles everything posted to the window so far, and what handling it posts in turn
// (a refresh posts the clearing of the result line).
inline void ServePosted() {
  for (int round = 0; round < 3; ++round) QApplication::processEvents(QEventLoop::AllEvents);
}

// The whole road of one device through the window: a loader file chosen, a device attached
// in MASKROM mode on the station's bus, `serial` typed once the arrival emptied the boxes,
// the Write button pressed, and the job's end served. False when the arrival or the job's
// end never came. The window must be shown and the serial number selected.
inline bool WriteOneDevice(Station& station, const QString& serial) {
  CQuendrixDlg& window = *station.window;
  station.dir.Write("loader.bin", std::string(4096, '\x5a'));
  station.chosenFile = QString::fromStdString(station.dir.File("loader.bin"));
  FindControlAs<QPushButton>(&window, IDC_LOADER_BUTTON)->click();
  // The arrival empties the item boxes once; type only after that.
  auto* snBox = FindControlAs<QLineEdit>(&window, IDC_SN_BOX);
  snBox->setText(QStringLiteral("not yet refreshed"));
  station.Devsim("attach --mode maskrom");
  const QString maskrom = station.Text(u"IDS_INFO_DEVICE_MASKROM");
  const bool arrived = ServeUntil(
      [&] { return WidgetText(FindControl(&window, IDC_DEVICE_STATE)) == maskrom && snBox->text().isEmpty(); });
  if (!arrived) return false;
  snBox->setText(serial);
  FindControlAs<QPushButton>(&window, IDC_WRITE)->click();
  if (!ServeUntil([&] { return !window.Context().State.Control.IsArmed(); })) return false;
  ServePosted();
  return true;
}
