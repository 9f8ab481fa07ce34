#include "app/QuendrixDlg.h"

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "access/EngineerFilePath.h"
#include "app/AboutDlg.h"
#include "app/ControlIds.h"
#include "app/DialogControl.h"
#include "app/DialogUnits.h"
#include "app/ItemBoxes.h"
#include "app/QtMenuPort.h"
#include "app/QtWindowPort.h"
#include "app/ThreadHandover.h"
#include "app/controls/FontStatic.h"
#include "app/controls/LinePalette.h"
#include "app/controls/XListBox.h"
#include "app/mode/ConfigMode.h"
#include "app/record/RecordWindow.h"
#include "engine/DevAccessLibrary.h"
#include "engine/DeviceMonitor.h"
#include "engine/JobPreparation.h"
#include "engine/JobSteps.h"
#include "engine/LabelStation.h"
#include "engine/ReportStation.h"
#include "engine/StartUp.h"
#include "engine/StationAudit.h"
#include "items/ItemAdvance.h"
#include "items/RangeRules.h"
#include "port/MessageLine.h"
#include "port/UiUpdate.h"
#include "record/ProductionRecord.h"
#include "settings/Configuration.h"
#include "settings/OperatorRules.h"
#include "text/SafeFormat.h"
#include "text/TextCodec.h"

// The pictures are compiled into the window library, a static library: the linker keeps
// their registration only when it is called by name. Outside any namespace, as the
// registration function it declares is global.
static void RegisterPictures() { Q_INIT_RESOURCE(resources); }

namespace {

const QString kIconPicture = QStringLiteral(":/quendrix.png");
const QString kGreenLampPicture = QStringLiteral(":/lamp_green.png");  // picture 132
const QString kRedLampPicture = QStringLiteral(":/lamp_red.png");      // picture 133

// The loader file filter, in the form "description|patterns|...||".
const QString kLoaderFilter = QStringLiteral("Firmware(*.img),Loader(*.bin)|*.img;*.bin|All File(*.*)|*.*||");

// The window's size in dialog units of its font, below the menu bar.
constexpr int kClientWidth = 328;
constexpr int kClientHeight = 287;

// The fixed texts of start-up's own failures: they are shown before (or without) a
// language table.
const QString kErrorTitle = QStringLiteral("ERROR");
const QString kConfigFailed = QStringLiteral("Loading config file failed!");

enum class ControlKind {
  Label,
  CentredLabel,
  Edit,
  ReadOnlyEdit,
  Button,
  DefaultButton,
  CheckBox,
  Lamp,
  ResultLine,
  Counters,
  MessageList
};

struct ControlTemplate {
  int Id;
  ControlKind Kind;
  const char* Text;
  int Left, Top, Width, Height;
};

// The main window's controls in tab order, positions in dialog units.
constexpr ControlTemplate kControls[] = {
    {IDC_SN_LABEL, ControlKind::Label, "SN:", 14, 22, 35, 8},
    {IDC_SN_BOX, ControlKind::Edit, "", 52, 19, 190, 14},
    {IDC_WIFIMAC_LABEL, ControlKind::Label, "WIFIMAC:", 14, 39, 36, 8},
    {IDC_WIFIMAC_BOX, ControlKind::Edit, "", 52, 37, 190, 14},
    {IDC_LANMAC_LABEL, ControlKind::Label, "LANMAC:", 14, 58, 35, 8},
    {IDC_LANMAC_BOX, ControlKind::Edit, "", 52, 55, 190, 14},
    {IDC_BTMAC_LABEL, ControlKind::Label, "BTMAC:", 14, 75, 35, 8},
    {IDC_BTMAC_BOX, ControlKind::Edit, "", 52, 74, 190, 14},
    {IDC_IMEI_LABEL, ControlKind::Label, "IMEI:", 14, 93, 35, 8},
    {IDC_IMEI_BOX, ControlKind::Edit, "", 52, 92, 190, 14},
    {IDC_LOADER_BUTTON, ControlKind::Button, "Loader", 14, 110, 30, 14},
    {IDC_LOADER_BOX, ControlKind::ReadOnlyEdit, "", 52, 111, 190, 14},
    {IDC_LAMP, ControlKind::Lamp, "", 254, 14, 53, 48},
    {IDC_WRITE, ControlKind::DefaultButton, "Write", 254, 64, 54, 41},
    {IDC_WHOLE_LINE, ControlKind::CheckBox, "Whole line", 254, 114, 64, 10},
    {IDC_RESULT, ControlKind::ResultLine, "", 12, 132, 232, 23},
    {IDC_COUNTERS, ControlKind::Counters, "", 252, 131, 66, 25},
    {IDC_MESSAGE_LIST, ControlKind::MessageList, "", 10, 158, 307, 109},
    {IDC_DEVICE_STATE, ControlKind::CentredLabel, "Not Found device", 21, 269, 281, 8},
    {IDC_OPERATOR, ControlKind::Label, "", 14, 5, 228, 10},
};

QWidget* MakeControl(const ControlTemplate& control, QWidget* parent) {
  const QString text = QString::fromUtf8(control.Text);
  switch (control.Kind) {
    case ControlKind::Label: return new QLabel(text, parent);
    case ControlKind::CentredLabel: {
      auto* label = new QLabel(text, parent);
      label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
      return label;
    }
    case ControlKind::Edit: return new QLineEdit(parent);
    case ControlKind::ReadOnlyEdit: {
      auto* edit = new QLineEdit(parent);
      edit->setReadOnly(true);
      return edit;
    }
    case ControlKind::Button:
    case ControlKind::DefaultButton: return new QPushButton(text, parent);
    case ControlKind::CheckBox: {
      auto* box = new QCheckBox(text, parent);
      box->hide();
      return box;
    }
    case ControlKind::Lamp: {
      auto* lamp = new QLabel(parent);
      lamp->setFrameStyle(QFrame::Box | QFrame::Plain);
      QPalette palette = lamp->palette();
      palette.setColor(QPalette::WindowText, Qt::black);
      lamp->setPalette(palette);
      return lamp;
    }
    case ControlKind::ResultLine: return new CFontStatic(parent);
    case ControlKind::Counters: {
      // Three lines in the height of the result line: a size smaller than the window's.
      auto* counters = new QLabel(parent);
      QFont font = counters->font();
      font.setPointSizeF(font.pointSizeF() * 0.8);
      counters->setFont(font);
      counters->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      return counters;
    }
    case ControlKind::MessageList: return new CXListBox(parent);
  }
  return nullptr;
}

// "description|patterns|...||" with patterns separated by ";" becomes Qt's
// "description (patterns);;..." with patterns separated by blanks; "*.*" is every file.
QString QtFileFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList qtFilters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    }
    qtFilters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return qtFilters.join(QStringLiteral(";;"));
}

// A lamp picture on a white ground, the white left transparent.
QPixmap LampPicture(const QString& resource) {
  const QImage image(resource);
  QPixmap picture = QPixmap::fromImage(image);
  if (!image.isNull()) picture.setMask(QBitmap::fromImage(image.createMaskFromColor(qRgb(255, 255, 255))));
  return picture;
}

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  return icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information;
}

QString LocalText(CIniLocalLan& language, const char16_t* key) {
  return QString::fromStdU16String(language.GetLocalString(key));
}

// The counters as the audit trail keeps them.
std::string CountersText(const record::Counters& counters) {
  return "passed " + std::to_string(counters.Passed) + ", failed " + std::to_string(counters.Failed) + ", total " +
         std::to_string(counters.Total);
}

// A name, a hidden password, OK and Cancel.
std::optional<EngineerLogin> AskEngineerLogin(QWidget* owner, CIniLocalLan& language) {
  QDialog dialog(owner);
  dialog.setWindowTitle(LocalText(language, u"IDS_TEXT_ENGINEER_UNLOCK"));
  auto* name = new QLineEdit(&dialog);
  auto* password = new QLineEdit(&dialog);
  password->setEchoMode(QLineEdit::Password);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QFormLayout(&dialog);
  layout->addRow(LocalText(language, u"IDS_TEXT_ENGINEER_NAME"), name);
  layout->addRow(LocalText(language, u"IDS_TEXT_ENGINEER_PASSWORD"), password);
  layout->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return EngineerLogin{name->text(), password->text()};
}

// A prompt and one line: a badge scanner types the id and Enter, which is OK.
std::optional<QString> AskOperatorId(QWidget* owner, CIniLocalLan& language) {
  QDialog dialog(owner);
  dialog.setWindowTitle(LocalText(language, u"IDS_TEXT_OPERATOR_SIGN_IN"));
  auto* id = new QLineEdit(&dialog);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(LocalText(language, u"IDS_TEXT_OPERATOR_PROMPT"), &dialog));
  layout->addWidget(id);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return id->text();
}

// Why an id was refused, for the operator.
struct OperatorRefusal {
  lock::AccessErrorKind Kind;
  const char16_t* MessageKey;
};

constexpr OperatorRefusal kOperatorRefusals[] = {
    {lock::AccessErrorKind::OperatorIdEmpty, u"IDS_ERROR_OPERATOR_EMPTY"},
    {lock::AccessErrorKind::OperatorIdTooLong, u"IDS_ERROR_OPERATOR_TOO_LONG"},
    {lock::AccessErrorKind::OperatorIdNotPrintable, u"IDS_ERROR_OPERATOR_NOT_PRINTABLE"},
};

const char16_t* OperatorRefusalKey(lock::AccessErrorKind kind) {
  for (const OperatorRefusal& refusal : kOperatorRefusals) {
    if (refusal.Kind == kind) return refusal.MessageKey;
  }
  return u"IDS_ERROR_OPERATOR_NOT_PRINTABLE";
}

QString TitleNote(CIniLocalLan& language, const char16_t* key, const std::string& name) {
  return QStringLiteral(" - ") +
         QString::fromStdU16String(text::SafeFormat(language.GetLocalString(key), {text::FromUtf8(name)}));
}

}  // namespace

MainWindowDialogs MainWindowDialogs::Interactive() {
  MainWindowDialogs dialogs;
  dialogs.MessageBox = [](QWidget* owner, const QString& text, const QString& caption, MessageIcon icon) {
    QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok, owner);
    box.exec();
  };
  dialogs.AskYesNo = [](QWidget* owner, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
  };
  dialogs.ChooseFile = [](QWidget* owner, const QString& filter) {
    return QFileDialog::getOpenFileName(owner, QString(), QString(), filter, nullptr, QFileDialog::ReadOnly);
  };
  dialogs.OpenFolder = [](const QUrl& folder) { QDesktopServices::openUrl(folder); };
  dialogs.Beep = [] { QApplication::beep(); };
  dialogs.RunMode = [](QWidget* owner, CIniSettingBase& settings, CIniLocalLan& language,
                       const std::optional<LinePool>& pool) {
    CConfigMode mode(settings, language, pool, owner);
    return mode.exec() == QDialog::Accepted;
  };
  dialogs.RunAbout = [](QWidget* owner) {
    CAboutDlg about(owner);
    about.exec();
  };
  dialogs.RunRecord = [](QWidget* owner, record::CProductionRecord& record, CIniLocalLan& language,
                         const LabelReprinter& reprint) {
    CRecordWindow window(record, language, RecordWindowDialogs::Interactive(), owner, reprint);
    window.exec();
  };
  dialogs.RunLabel = [](QWidget* owner, CIniLocalLan& language, const LabelDialogActions& actions) {
    CLabelDialog window(language, actions, owner);
    window.exec();
  };
  dialogs.AskEngineer = AskEngineerLogin;
  dialogs.AskOperator = AskOperatorId;
  dialogs.EngineerFile = lock::EngineerFilePath();
  return dialogs;
}

CQuendrixDlg::CQuendrixDlg(MainWindowDialogs dialogs, QWidget* parent)
    : QDialog(parent),
      dialogs_(std::move(dialogs)),
      lock_(dialogs_.EngineerFile, lock::CEngineerLock::kDefaultIdleLimit, dialogs_.Clock),
      operators_(std::chrono::minutes{0}, dialogs_.Clock),
      port_(
          this,
          [this](const std::u16string& text, const std::u16string& caption, MessageIcon icon) {
            ShowMessage(QString::fromStdU16String(text), QString::fromStdU16String(caption), icon);
          },
          [this](const std::u16string& text, const std::u16string& caption) {
            return dialogs_.AskYesNo(this, QString::fromStdU16String(text), QString::fromStdU16String(caption));
          }),
      context_(settings_, language_, port_) {
  RegisterPictures();
  // Asked on the job thread; the lock is thread-safe.
  context_.MayOverride = [this] {
    if (!lock_.MayChange()) return false;
    lock_.Touch();
    return true;
  };
  context_.Who = [this] { return Who(); };
  // Asked on the preparing and the job threads; the sign-in is thread-safe.
  context_.Operator.Current = [this] { return operators_.Current(); };
  context_.Operator.JobStarted = [this] { operators_.JobStarted(); };
  context_.Operator.JobEnded = [this] { operators_.JobEnded(); };
  operators_.SetListener([this](lock::OperatorEvent event, const std::string& id) { RecordOperatorEvent(event, id); });
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Quendrix"));
  BuildControls();
  BuildMenu();
  setWindowIcon(QIcon(kIconPicture));
}

CQuendrixDlg::~CQuendrixDlg() {
  StopDeviceSide();
  if (lamp_) lamp_->removeEventFilter(this);
}

void CQuendrixDlg::BuildControls() {
  setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 12));
  const DialogUnits units(font());

  auto* client = new QWidget(this);
  client->setFixedSize(units.Size(kClientWidth, kClientHeight));
  for (const ControlTemplate& control : kControls) {
    QWidget* widget = MakeControl(control, client);
    TagControl(widget, control.Id);
    widget->setGeometry(units.Rect(control.Left, control.Top, control.Width, control.Height));
  }

  for (const ItemBoxIds& item : kItemBoxes)
    FindControlAs<QLabel>(this, item.Label)->setBuddy(FindControl(this, item.Box));

  writeButton_ = FindControlAs<QPushButton>(this, IDC_WRITE);
  writeButton_->setDefault(true);
  connect(writeButton_, &QPushButton::clicked, this, &CQuendrixDlg::OnWriteButton);
  connect(FindControlAs<QPushButton>(this, IDC_LOADER_BUTTON), &QPushButton::clicked, this,
          &CQuendrixDlg::OnLoaderButton);
  loaderBox_ = FindControlAs<QLineEdit>(this, IDC_LOADER_BOX);
  lamp_ = FindControlAs<QLabel>(this, IDC_LAMP);
  lamp_->installEventFilter(this);
  resultLine_ = FindControlAs<CFontStatic>(this, IDC_RESULT);
  messageList_ = FindControlAs<CXListBox>(this, IDC_MESSAGE_LIST);
  counters_ = FindControlAs<QLabel>(this, IDC_COUNTERS);
  wholeLine_ = FindControlAs<QCheckBox>(this, IDC_WHOLE_LINE);
  operatorLine_ = FindControlAs<QLabel>(this, IDC_OPERATOR);
  operatorLine_->setTextFormat(Qt::PlainText);  // an id is shown as typed, never as markup
  connect(wholeLine_, &QCheckBox::toggled, this, &CQuendrixDlg::ShowCounters);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(client);
}

void CQuendrixDlg::BuildMenu() {
  menuBar_ = new QMenuBar(this);
  menuBar_->setFont(QApplication::font());
  layout()->setMenuBar(menuBar_);

  QMenu* setting = menuBar_->addMenu(QStringLiteral("Setting"));
  AddCommand(setting, QStringLiteral("Mode"), ID_SETTING_MODE, false, &CQuendrixDlg::OnMode);
  AddCommand(setting, QStringLiteral("Read"), ID_SETTING_READ, true, &CQuendrixDlg::OnRead);
  AddCommand(setting, QStringLiteral("Auto"), ID_SETTING_AUTO, true, &CQuendrixDlg::OnAuto);
  AddCommand(setting, QStringLiteral("Reset"), ID_SETTING_RESET, true, &CQuendrixDlg::OnReset);
  setting->addSeparator();
  AddCommand(setting, QStringLiteral("Production record"), ID_SETTING_RECORD, false, &CQuendrixDlg::OnProductionRecord);
  AddCommand(setting, QStringLiteral("Reset counters"), ID_SETTING_RESET_COUNTERS, false,
             &CQuendrixDlg::OnResetCounters);
  engineerSeparator_ = setting->addSeparator();
  AddCommand(setting, QStringLiteral("Engineer unlock..."), ID_SETTING_ENGINEER_UNLOCK, false,
             &CQuendrixDlg::OnEngineerUnlock);
  AddCommand(setting, QStringLiteral("Engineer lock"), ID_SETTING_ENGINEER_LOCK, false, &CQuendrixDlg::OnEngineerLock);
  setting->addSeparator();
  AddCommand(setting, QStringLiteral("Operator sign-in..."), ID_SETTING_OPERATOR_SIGN_IN, false,
             &CQuendrixDlg::OnOperatorSignIn);
  AddCommand(setting, QStringLiteral("Operator sign-out"), ID_SETTING_OPERATOR_SIGN_OUT, false,
             &CQuendrixDlg::OnOperatorSignOut);
  setting->addSeparator();
  AddCommand(setting, QStringLiteral("Label..."), ID_SETTING_LABEL, false, &CQuendrixDlg::OnLabel);
  // The engineer file may appear, change or go while the program runs.
  setting->setToolTipsVisible(true);
  connect(setting, &QMenu::aboutToShow, this, &CQuendrixDlg::ShowLock);
  connect(setting, &QMenu::aboutToShow, this, &CQuendrixDlg::ShowOperator);

  helpMenu_ = menuBar_->addMenu(QStringLiteral("Help"));
  AddCommand(helpMenu_, QStringLiteral("Folder"), ID_HELP_FOLDER, false, &CQuendrixDlg::OnFolder);
  QMenu* language = helpMenu_->addMenu(QStringLiteral("Language"));
  AddCommand(language, QStringLiteral("Chinese"), ID_LANGUAGE_CHINESE, true, &CQuendrixDlg::OnChinese);
  AddCommand(language, QStringLiteral("English"), ID_LANGUAGE_ENGLISH, true, &CQuendrixDlg::OnEnglish);
}

QAction* CQuendrixDlg::AddCommand(QMenu* menu, const QString& text, int commandId, bool checkable, Handler handler) {
  QAction* action = menu->addAction(text);
  action->setData(commandId);
  action->setCheckable(checkable);
  connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  return action;
}

// The About entry has a fixed text that no language file carries, so it joins the Help
// menu only once the menu has been translated (a translation would empty it).
void CQuendrixDlg::AppendAboutEntry() {
  helpMenu_->addSeparator();
  AddCommand(helpMenu_, QStringLiteral("关于 Quendrix(&A)..."), IDM_ABOUTBOX, false, &CQuendrixDlg::OnAbout);
}

QAction* CQuendrixDlg::MenuAction(int commandId) const {
  for (QAction* action : menuBar_->findChildren<QAction*>()) {
    if (!action->isSeparator() && !action->menu() && action->data().toInt() == commandId) return action;
  }
  return nullptr;
}

void CQuendrixDlg::LoadLampPictures() {
  greenLamp_ = LampPicture(kGreenLampPicture);
  redLamp_ = LampPicture(kRedLampPicture);
}

bool CQuendrixDlg::StartUp(const std::u16string& moduleDir) {
  LoadLampPictures();
  context_.State.ModuleDir = moduleDir;

  CQtWindowPort window(this);
  CQtMenuPort menu(menuBar_);
  if (!LoadConfiguration(moduleDir, settings_, language_, window, &menu)) {
    ShowMessage(kConfigFailed, kErrorTitle, MessageIcon::Error);
    return false;
  }
  AppendAboutEntry();
  title_ = windowTitle();

  SettleLogFolder(context_);
  OpenStationRecord(context_);
  // The run log first: a device library that fails shows a box that holds start-up until
  // it is closed, and an operator who ends the program there must still find why.
  CreateRunLog(context_, windowTitle().toStdU16String());
  ApplyOperatorRules();
  StartDeviceSide();
  UpdateMenuChecks();
  SetWriteCaption(IdleCaptionKey());
  ReportStationRecord(context_);
  StartLabels(context_);
  StartReports(context_);
  RefreshItemControls();
  ShowCounters();
  GuideItemChoice();
  ShowLock();
  ShowOperator();
  // An idle sign-out, or an unlock gone idle, is found when it is asked: often enough to show
  // it soon after.
  auto* idleCheck = new QTimer(this);
  idleCheck->setObjectName(QStringLiteral("idleCheck"));
  connect(idleCheck, &QTimer::timeout, this, [this] {
    ShowOperator();
    ShowLock();
  });
  idleCheck->start(std::chrono::seconds(15));
  return true;
}

bool CQuendrixDlg::ArmAtStart() {
  const bool armed = StartArmed(context_);
  ShowJobState();
  return armed;
}

void CQuendrixDlg::UseDeviceLibrary(std::unique_ptr<CDevAccess> device) { device_ = std::move(device); }

void CQuendrixDlg::StartDeviceSide() {
  if (!device_) device_ = std::make_unique<CDevAccessLibrary>(context_.State.ModuleDir);
  if (!InitializeDeviceLibrary(context_, device_.get())) {
    const auto* library = dynamic_cast<const CDevAccessLibrary*>(device_.get());
    const std::u16string why = ReportDeviceLibraryFailure(context_, library);
    ShowMessage(QString::fromStdU16String(why), kErrorTitle, MessageIcon::Error);
    return;
  }
  monitor_ = std::make_unique<CDeviceMonitor>(context_);
  monitor_->Start();
}

void CQuendrixDlg::StopDeviceSide() {
  if (deviceSide_ != DeviceSide::Running) return;
  deviceSide_ = DeviceSide::Stopping;
  ShutDown(context_, monitor_.get());
  monitor_.reset();
  deviceSide_ = DeviceSide::Stopped;
}

// The stop serves the window's events while it waits, so a second close request can
// arrive inside the first: it must not stop (and free) the monitor under the first one's
// wait. A request made inside a worker's call cannot wait for that worker, which waits
// for the call to return.
void CQuendrixDlg::done(int result) {
  if (deviceSide_ == DeviceSide::Stopping) return;
  if (port_.ServesWorkerCall()) {
    port_.AfterWorkerCalls([this, result] { done(result); });
    return;
  }
  StopDeviceSide();
  QDialog::done(result);
}

void CQuendrixDlg::UpdateMenuChecks() {
  if (!menuBar_) return;
  const std::pair<int, bool> checks[] = {
      {ID_SETTING_READ, settings_.ReadMode},
      {ID_SETTING_AUTO, settings_.AutoMode},
      {ID_SETTING_RESET, settings_.Reboot},
      {ID_LANGUAGE_CHINESE, settings_.SelectedLanguage == 1},
      {ID_LANGUAGE_ENGLISH, settings_.SelectedLanguage != 1},
  };
  for (const auto& [commandId, checked] : checks) {
    if (QAction* action = MenuAction(commandId)) action->setChecked(checked);
  }
}

void CQuendrixDlg::RefreshItemControls() {
  for (ItemId id : kAllItems) {
    auto* box = FindControlAs<QLineEdit>(this, ItemBoxId(id));
    box->clear();
    const ItemSetting& setting = settings_.Item(id);
    box->setEnabled(!settings_.ReadMode && setting.Selected != 0 && setting.Source() == ItemSource::Input);
  }

  resultLine_->SetFontStyle(QStringLiteral("宋体"), 50, Qt::black,
                            CFontStatic::kBold | CFontStatic::kCentre | CFontStatic::kVCentre);
  port_.PostUiUpdate(UI_RESULT, RESULT_CLEAR);

  QFont listFont(QStringLiteral("宋体"));
  listFont.setPixelSize(15);
  listFont.setWeight(QFont::Normal);
  messageList_->SetListFont(listFont, true);
  messageList_->SetBackgroundColour(Qt::black);
}

// The Write button drives the read job in Read mode and the write job otherwise: a first
// press arms the window and prepares a job, a press while a job is prepared or runs asks
// it to stop, and a press with no job disarms the window. The job control decides which
// in one step, so a press can never start a job beside another.
// A preparation that refuses with a reason leaves the window disarmed, so the caption is
// shown once it has decided.
void CQuendrixDlg::OnWriteButton() {
  if (context_.State.Control.OnPress() == CJobControl::Press::Started) {
    if (settings_.ReadMode) {
      (void)PrepareReadJob(context_);
    } else {
      (void)PrepareWriteJob(context_);
    }
  }
  ShowJobState();
}

// The caption follows the job control's state as it is when the window looks, so a job's
// end posted before a new press was handled cannot show the idle caption over a new job.
void CQuendrixDlg::ShowJobState() {
  const CJobControl& control = context_.State.Control;
  if (control.IsBusy() && control.StopRequested()) {
    SetWriteCaption(u"IDS_TEXT_STOPING_BUTTON");
  } else if (control.IsBusy() || control.IsArmed()) {
    SetWriteCaption(u"IDS_TEXT_STOP_BUTTON");
  } else {
    SetWriteCaption(IdleCaptionKey());
  }
}

void CQuendrixDlg::OnLoaderButton() {
  if (!EngineerMayAct()) return;
  loaderBox_->setText(dialogs_.ChooseFile(this, QtFileFilter(kLoaderFilter)));
}

// The pool is read once, as the dialog opens.
void CQuendrixDlg::OnMode() {
  if (!EngineerMayAct()) return;
  const std::optional<LinePool> pool = ReadLinePool(SharedRangesOn(), context_.Record.Get(), context_.Record.Problem());
  if (!ChangeSettings([&] { return dialogs_.RunMode(this, settings_, language_, pool); })) return;
  RefreshItemControls();
  ShowCounters();
  GuideItemChoice();
}

void CQuendrixDlg::OnRead() {
  ToggleSetting(&CIniSettingBase::ReadMode, ID_SETTING_READ);
  SetWriteCaption(IdleCaptionKey());
  RefreshItemControls();
  messageList_->ClearLines();
  GuideItemChoice();
}

bool CQuendrixDlg::ItemsNeedChoosing() const {
  auto guard = settings_.Guard();
  if (settings_.ReadMode) return false;
  for (ItemId id : kAllItems) {
    if (settings_.Item(id).Selected != 0) return false;
  }
  return true;
}

// Each change of the settings asks again; a line that is the list's last one already is
// not added twice.
void CQuendrixDlg::GuideItemChoice() {
  if (!ItemsNeedChoosing()) return;
  const QString guide = LocalString(u"IDS_INFO_CHOOSE_ITEMS");
  const int lines = messageList_->LineCount();
  if (lines > 0 && messageList_->model()->index(lines - 1, 0).data().toString().contains(guide)) return;
  AddMessageLine(port_, guide.toStdU16String(), LINE_NOTE);
}

void CQuendrixDlg::OnAuto() { ToggleSetting(&CIniSettingBase::AutoMode, ID_SETTING_AUTO); }

void CQuendrixDlg::OnReset() { ToggleSetting(&CIniSettingBase::Reboot, ID_SETTING_RESET); }

void CQuendrixDlg::OnFolder() {
  // The folder the run log is written to, not LogPath as another system's station wrote it.
  dialogs_.OpenFolder(QUrl::fromLocalFile(QString::fromStdU16String(context_.State.LogDir)));
}

void CQuendrixDlg::OnChinese() { SelectLanguage(1); }
void CQuendrixDlg::OnEnglish() { SelectLanguage(2); }
void CQuendrixDlg::OnAbout() { dialogs_.RunAbout(this); }

void CQuendrixDlg::OnProductionRecord() {
  record::CProductionRecord* record = RecordOrProblem();
  if (!record) return;
  dialogs_.RunRecord(this, *record, language_,
                     [this](const record::JobRow& job, int copies) { return ReprintJobLabel(context_, job, copies); });
}

void CQuendrixDlg::OnLabel() {
  LabelDialogActions actions;
  actions.Read = [this] { return ReadLabelPreview(context_); };
  actions.PrintTest = [this](const LabelPreview& preview) { return PrintTestLabel(context_, preview); };
  dialogs_.RunLabel(this, language_, actions);
}

void CQuendrixDlg::OnResetCounters() {
  if (!EngineerMayAct()) return;
  record::CProductionRecord* record = RecordOrProblem();
  if (!record || !dialogs_.AskYesNo(this, LocalString(u"IDS_ASK_RESET_COUNTERS"), LocalString(u"IDS_TEXT_APPNAME")))
    return;
  const auto before = record->ReadCounters(record::CounterScope::Station);
  if (auto reset = record->ResetCounters(); !reset) {
    const std::u16string message = text::SafeFormat(language_.GetLocalString(u"IDS_ERROR_RESET_COUNTERS"),
                                                    {text::FromUtf8(reset.error().Message)});
    ShowMessage(QString::fromStdU16String(message), LocalString(u"IDS_ERROR_CAPTION"), MessageIcon::Error);
  } else {
    record::AuditEvent event;
    event.Kind = record::AuditKind::CounterReset;
    event.Field = "counters";
    if (before) event.OldValue = CountersText(*before);
    event.NewValue = CountersText({});
    (void)RecordAuditEvent(context_, std::move(event));
  }
  ShowCounters();
}

void CQuendrixDlg::OnEngineerUnlock() {
  const std::optional<EngineerLogin> login = dialogs_.AskEngineer(this, language_);
  if (!login) return;
  const std::string name = login->Name.toStdString();
  const auto unlocked = lock_.Unlock(name, login->Password.toStdString());
  record::AuditEvent event;
  event.Kind = unlocked ? record::AuditKind::EngineerUnlock : record::AuditKind::UnlockRefused;
  event.Engineer = name;
  if (!unlocked) event.Detail = unlocked.error().Message;
  (void)RecordAuditEvent(context_, std::move(event));
  if (!unlocked) {
    ShowMessage(QString::fromStdString(unlocked.error().Message), LocalString(u"IDS_ERROR_CAPTION"),
                MessageIcon::Error);
  }
  ShowLock();
}

void CQuendrixDlg::OnEngineerLock() {
  record::AuditEvent event;
  event.Kind = record::AuditKind::EngineerLock;
  (void)RecordAuditEvent(context_, std::move(event));
  lock_.Lock();
  shownEngineer_.clear();  // told above: ShowLock must not take it for an unlock gone idle
  ShowLock();
}

AuditWho CQuendrixDlg::Who() {
  AuditWho who;
  const lock::LockStatus status = lock_.Status();
  if (status.State == lock::LockState::Unlocked) who.Engineer = status.Engineer;
  who.Operator = operators_.Current();
  return who;
}

// Called on whichever thread signed the operator in or out: an idle sign-out is found by the
// thread that asks next.
void CQuendrixDlg::RecordOperatorEvent(lock::OperatorEvent event, const std::string& id) {
  record::AuditEvent audited;
  audited.Kind =
      event == lock::OperatorEvent::SignedIn ? record::AuditKind::OperatorSignIn : record::AuditKind::OperatorSignOut;
  audited.Operator = id;
  if (event == lock::OperatorEvent::IdleSignedOut) audited.Detail = "idle";
  (void)RecordAuditEvent(context_, std::move(audited));
}

// Greyed controls cannot be used, but the lock may have closed (idle time, a changed file)
// since they were last greyed.
bool CQuendrixDlg::EngineerMayAct() {
  if (!lock_.MayChange()) {
    ShowLock();
    return false;
  }
  lock_.Touch();
  return true;
}

void CQuendrixDlg::ShowLock() {
  const lock::LockStatus status = lock_.Status();
  const bool locked = status.State == lock::LockState::Locked;
  const QString why = locked ? LocalString(u"IDS_TIP_ENGINEER_LOCKED") : QString();
  for (const int id : {IDC_LOADER_BUTTON, IDC_LOADER_BOX}) {
    QWidget* control = FindControl(this, id);
    control->setEnabled(!locked);
    control->setToolTip(why);
  }
  for (const int id : {ID_SETTING_MODE, ID_SETTING_RESET_COUNTERS}) {
    QAction* action = MenuAction(id);
    action->setEnabled(!locked);
    action->setToolTip(why);  // none: the action's text, as before
  }
  const bool lockable = status.State != lock::LockState::NoLock;
  engineerSeparator_->setVisible(lockable);
  MenuAction(ID_SETTING_ENGINEER_UNLOCK)->setVisible(lockable);
  MenuAction(ID_SETTING_ENGINEER_LOCK)->setVisible(lockable);
  MenuAction(ID_SETTING_ENGINEER_LOCK)->setEnabled(status.State == lock::LockState::Unlocked);
  const std::string engineer = status.State == lock::LockState::Unlocked ? status.Engineer : std::string();
  if (engineer.empty() && !shownEngineer_.empty()) RecordLockEnded(shownEngineer_);
  shownEngineer_ = engineer;
  ShowTitle();
}

// An unlock that ended without the Lock command: its idle time ran out, or the engineer
// file no longer names the engineer or is no longer trusted.
void CQuendrixDlg::RecordLockEnded(const std::string& engineer) {
  record::AuditEvent event;
  event.Kind = record::AuditKind::EngineerLock;
  event.Engineer = engineer;
  event.Detail = "idle or engineer file changed";
  (void)RecordAuditEvent(context_, std::move(event));
}

void CQuendrixDlg::OnOperatorSignIn() {
  const std::optional<QString> typed = dialogs_.AskOperator(this, language_);
  if (!typed) return;
  if (auto signedIn = operators_.SignIn(typed->toStdString()); !signedIn) {
    ShowMessage(LocalString(OperatorRefusalKey(signedIn.error().Kind)), LocalString(u"IDS_ERROR_CAPTION"),
                MessageIcon::Error);
  }
  shownOperator_ = operators_.Current();
  ShowOperator();
}

void CQuendrixDlg::OnOperatorSignOut() {
  operators_.SignOut();
  shownOperator_.clear();
  ShowOperator();
}

void CQuendrixDlg::ApplyOperatorRules() {
  std::u16string require, idle;
  {
    auto guard = settings_.Guard();
    require = settings_.RequireOperator;
    idle = settings_.OperatorIdleMinutes;
  }
  const OperatorRules rules = OperatorRules::Read(require, idle);
  operators_.SetIdleLimit(rules.IdleLimit);
  operatorRequired_ = rules.Required;
  for (const OperatorRules::Problem& problem : rules.Problems) {
    const std::u16string line = text::SafeFormat(language_.GetLocalString(problem.MessageKey), {problem.Text});
    AddMessageLine(port_, line, LINE_WARNING);
    if (context_.RunLog) context_.RunLog->Write(0, u"%s", {line});
  }
}

void CQuendrixDlg::ShowOperator() {
  const std::string signedIn = operators_.Current();
  if (!shownOperator_.empty() && signedIn.empty()) {
    const std::u16string line =
        text::SafeFormat(language_.GetLocalString(u"IDS_INFO_OPERATOR_IDLE"), {text::FromUtf8(shownOperator_)});
    AddMessageLine(port_, line, LINE_NOTE);
    if (context_.RunLog) context_.RunLog->Write(0, u"%s", {line});
  }
  shownOperator_ = signedIn;
  MenuAction(ID_SETTING_OPERATOR_SIGN_OUT)->setEnabled(!signedIn.empty());
  QString line;
  if (!signedIn.empty()) {
    line = QString::fromStdU16String(
        text::SafeFormat(language_.GetLocalString(u"IDS_TEXT_OPERATOR_LINE"), {text::FromUtf8(signedIn)}));
  } else if (operatorRequired_) {
    line = LocalString(u"IDS_TEXT_OPERATOR_NEEDED");
  }
  operatorLine_->setText(line);
  ShowTitle();
}

void CQuendrixDlg::ShowTitle() {
  QString title = title_;
  if (!shownOperator_.empty()) title += TitleNote(language_, u"IDS_TEXT_OPERATOR_TITLE", shownOperator_);
  if (!shownEngineer_.empty()) title += TitleNote(language_, u"IDS_TEXT_ENGINEER_TITLE", shownEngineer_);
  setWindowTitle(title);
}

record::CProductionRecord* CQuendrixDlg::RecordOrProblem() {
  if (record::CProductionRecord* record = context_.Record.Get()) return record;
  const std::u16string message =
      text::SafeFormat(language_.GetLocalString(u"IDS_ERROR_RECORD_OPEN"), {text::FromUtf8(context_.Record.Problem())});
  ShowMessage(QString::fromStdU16String(message), LocalString(u"IDS_ERROR_CAPTION"), MessageIcon::Error);
  return nullptr;
}

// One short read of the record (two with shared ranges): cheap enough for every job's end.
// While an Auto range of a selected item runs low, a fourth line shows the fewest values
// left, in amber.
void CQuendrixDlg::ShowCounters() {
  record::CProductionRecord* record = context_.Record.Get();
  record::Counters counters;
  // A record may open only at a later job: the choice appears with it.
  const bool shared = record && record->HasPool();
  wholeLine_->setVisible(shared);
  const auto scope =
      shared && wholeLine_->isChecked() ? record::CounterScope::AllStations : record::CounterScope::Station;
  const auto read = record ? std::optional(record->ReadCounters(scope)) : std::nullopt;
  const bool known = read && *read;
  if (known) counters = **read;
  const auto line = [&](const char16_t* key, int64_t count) {
    const std::u16string figure = known ? text::FromAscii(std::to_string(count)) : std::u16string(u"-");
    return QString::fromStdU16String(text::SafeFormat(language_.GetLocalString(key), {figure}));
  };
  const QString figures = line(u"IDS_TEXT_COUNTER_PASSED", counters.Passed) + QLatin1Char('\n') +
                          line(u"IDS_TEXT_COUNTER_FAILED", counters.Failed) + QLatin1Char('\n') +
                          line(u"IDS_TEXT_COUNTER_TOTAL", counters.Total);
  const QStringList amber = AmberCounterLines(record);
  const QStringList red = RedCounterLines();
  if (amber.isEmpty() && red.isEmpty()) {
    counters_->setTextFormat(Qt::PlainText);
    counters_->setText(figures);
    return;
  }
  QString html = figures.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  const auto addLines = [&html](const QStringList& lines, const char* colour) {
    for (const QString& line : lines) {
      html += QStringLiteral("<br><span style=\"color:%1; font-weight:bold\">%2</span>")
                  .arg(QLatin1String(colour), line.toHtmlEscaped());
    }
  };
  addLines(amber, "#FFBF00");
  addLines(red, "#E00000");
  counters_->setTextFormat(Qt::RichText);
  counters_->setText(html);
}

// The counters area's amber lines: the fewest values left of a range running low, the
// labels still to print.
QStringList CQuendrixDlg::AmberCounterLines(record::CProductionRecord* record) {
  QStringList lines;
  if (const std::optional<int64_t> left = LowestRangeLeft(record)) {
    lines << QString::fromStdU16String(
        text::SafeFormat(language_.GetLocalString(u"IDS_TEXT_COUNTER_LEFT"), {static_cast<uint64_t>(*left)}));
  }
  if (labelsPending_ > 0) {
    lines << QString::fromStdU16String(text::SafeFormat(language_.GetLocalString(u"IDS_TEXT_LABEL_PENDING"),
                                                        {text::FromAscii(std::to_string(labelsPending_))}));
  }
  // Reports still waiting after a round: the receiver is not taking them.
  if (const int64_t waiting = ReportsWaiting(reportBacklog_); waiting > 0) {
    lines << QString::fromStdU16String(text::SafeFormat(language_.GetLocalString(u"IDS_TEXT_REPORTS_WAITING"),
                                                        {text::FromAscii(std::to_string(waiting))}));
  }
  return lines;
}

QStringList CQuendrixDlg::RedCounterLines() {
  QStringList lines;
  if (const int64_t failed = ReportsFailed(reportBacklog_); failed > 0) {
    lines << QString::fromStdU16String(text::SafeFormat(language_.GetLocalString(u"IDS_TEXT_REPORTS_FAILED"),
                                                        {text::FromAscii(std::to_string(failed))}));
  }
  return lines;
}

// The fewest values left among the selected Auto items whose range is under its warning
// threshold; none while no range runs low. With shared ranges the values left are the line
// pool's (an item without a range has none left); a pool that cannot be read warns of
// nothing here: the next job that takes from it says why.
std::optional<int64_t> CQuendrixDlg::LowestRangeLeft(record::CProductionRecord* record) const {
  const bool shared = SharedRangesOn();
  LinePool pool;
  if (shared) {
    if (!record) return std::nullopt;
    auto ranges = record->ReadPool();
    if (!ranges) return std::nullopt;
    pool.Ranges = std::move(*ranges);
  }
  const auto poolLeft = [&](ItemId id) {
    const record::PoolRange* range = pool.Find(id);
    return range ? range->Left() : int64_t{0};
  };
  std::optional<int64_t> lowest;
  auto guard = settings_.Guard();
  for (ItemId id : kAllItems) {
    const ItemSetting& item = settings_.Item(id);
    const int64_t left = shared ? poolLeft(id) : ValuesLeft(id, item);
    const bool warns = item.Selected != 0 && item.Source() == ItemSource::Auto && RunsLow(left, item.WarnBelow);
    if (warns && (!lowest || left < *lowest)) lowest = left;
  }
  return lowest;
}

bool CQuendrixDlg::SharedRangesOn() const {
  auto guard = settings_.Guard();
  return settings_.SharedRanges;
}

// The new language is used from the next start on; the message comes in the current one.
void CQuendrixDlg::SelectLanguage(int selected) {
  (void)ChangeSettings([&] {
    auto guard = settings_.Guard();
    settings_.SelectedLanguage = selected;
    return true;
  });
  UpdateMenuChecks();
  ShowMessage(LocalString(u"IDS_INFO_SELECT_LAN"), QStringLiteral("Info"), MessageIcon::Information);
}

void CQuendrixDlg::ToggleSetting(bool CIniSettingBase::*flag, int commandId) {
  (void)ChangeSettings([&] {
    auto guard = settings_.Guard();
    settings_.*flag = !(settings_.*flag);
    if (QAction* action = MenuAction(commandId)) action->setChecked(settings_.*flag);
    return true;
  });
}

// Only what the change itself made differ is compared: the jobs move the Auto ranges'
// current values on between two changes, and those are no one's setting.
bool CQuendrixDlg::ChangeSettings(const std::function<bool()>& change) {
  const auto before = settings_.SavedValues();
  if (!change()) return false;
  SaveSettings();
  const auto after = settings_.SavedValues();
  for (size_t i = 0; i < after.size() && i < before.size(); ++i) {
    if (after[i] == before[i]) continue;
    record::AuditEvent event;
    event.Kind = record::AuditKind::SettingChange;
    event.Field = text::ToUtf8(after[i].Key);
    event.OldValue = text::ToUtf8(before[i].Value);
    event.NewValue = text::ToUtf8(after[i].Value);
    (void)RecordAuditEvent(context_, std::move(event));
  }
  return true;
}

// A menu command or the Mode dialog's OK changed a setting; a save that failed is told
// in the message list and disarms the window, as after a device.
void CQuendrixDlg::SaveSettings() {
  bool saved;
  {
    auto guard = settings_.Guard();
    saved = settings_.Save(u"");
  }
  if (saved) return;
  ReportSaveFailure(context_);
  ShowJobState();
}

const char16_t* CQuendrixDlg::IdleCaptionKey() const {
  return settings_.ReadMode ? u"IDS_TEXT_READ_BUTTON" : u"IDS_TEXT_WRITE_BUTTON";
}

void CQuendrixDlg::SetWriteCaption(const char16_t* key) { writeButton_->setText(LocalString(key)); }

QString CQuendrixDlg::LocalString(const char16_t* key) {
  return QString::fromStdU16String(language_.GetLocalString(key));
}

void CQuendrixDlg::ShowMessage(const QString& text, const QString& caption, MessageIcon icon) {
  dialogs_.MessageBox(this, text, caption, icon);
}

bool CQuendrixDlg::event(QEvent* event) {
  TakeOver(event);  // a worker's update, posted to this thread
  if (event->type() == CUiUpdateEvent::kType) {
    OnUiUpdate(static_cast<CUiUpdateEvent&>(*event));
    return true;
  }
  return QDialog::event(event);
}

void CQuendrixDlg::OnUiUpdate(CUiUpdateEvent& update) {
  switch (update.Kind()) {
    case UI_LIST:
      if (update.Argument() == LIST_CLEAR) {
        messageList_->ClearLines();
      } else if (const auto record = update.TakeRecord()) {
        const LineColourIndexes colours = LineColours(record->Style);
        messageList_->AddLine(QString::fromUtf16(record->Text), colours.Text, colours.Back);
      }
      break;
    case UI_JOB_DONE:
      ShowJobState();
      ShowCounters();
      break;
    case UI_REFRESH:
      RefreshItemControls();
      repaint();
      break;
    case UI_RESULT:
      ShowResult(update.Argument());
      ShowCounters();
      break;
    case UI_LABELS:
      labelsPending_ = update.Argument();
      ShowCounters();
      break;
    case UI_REPORTS:
      reportBacklog_ = update.Argument();
      ShowCounters();
      break;
    default: break;
  }
}

void CQuendrixDlg::ShowResult(std::intptr_t result) {
  struct ResultLook {
    std::intptr_t Result;
    const char16_t* TextKey;  // none: an empty line on the button face
    QColor Ground;
  };
  static const ResultLook kLooks[] = {
      {RESULT_SUCCESS, u"IDS_TEXT_SUCCESS", QColor(0, 255, 0)},
      {RESULT_FAIL, u"IDS_TEXT_FAIL", QColor(255, 0, 0)},
      {RESULT_CLEAR, nullptr, QColor()},
  };
  for (const ResultLook& look : kLooks) {
    if (look.Result != result) continue;
    if (look.TextKey) {
      resultLine_->TextColour = Qt::black;
      resultLine_->BackColour = look.Ground;
      resultLine_->UseBackColour = true;
      resultLine_->setText(LocalString(look.TextKey));
    } else {
      resultLine_->UseBackColour = false;
      resultLine_->setText(QString());
    }
    resultLine_->repaint();
  }
  // A FAIL is heard too: the red line alone is easy to miss in a noisy hall.
  if (result == RESULT_FAIL && FailSoundOn()) dialogs_.Beep();
}

bool CQuendrixDlg::FailSoundOn() const {
  auto guard = settings_.Guard();
  return settings_.FailSound;
}

bool CQuendrixDlg::eventFilter(QObject* watched, QEvent* event) {
  // The lamp's picture goes under the frame that the label then draws itself.
  if (watched == lamp_ && event->type() == QEvent::Paint) PaintLamp();
  return QDialog::eventFilter(watched, event);
}

// Red while no device is attached, green otherwise, stretched over the lamp's inside.
void CQuendrixDlg::PaintLamp() {
  QPainter painter(lamp_);
  painter.drawPixmap(lamp_->contentsRect(), context_.State.NoDevice ? redLamp_ : greenLamp_);
}
