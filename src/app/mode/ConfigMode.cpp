#include "app/mode/ConfigMode.h"

#include <QPushButton>
#include <QTabWidget>

#include "app/ControlIds.h"
#include "app/DialogControl.h"
#include "app/DialogUnits.h"
#include "app/QtWindowPort.h"
#include "settings/IniLocalLan.h"
#include "settings/IniSettingBase.h"

namespace {

enum ModeControl : int {
  IDC_MODE_TABS = 1013,
  IDC_MODE_OK = 1014,
  IDC_MODE_CANCEL = 1015,
  IDC_MODE_APPLY = 3,
};

template <typename Page>
CItemPage* MakePage(CIniSettingBase& settings, CIniLocalLan& lang, const std::optional<LinePool>& pool,
                    QWidget* parent) {
  return new Page(settings, lang, pool, parent);
}

static_assert(CConfigMode::kTabCount == kItemCount);

// The tabs in order. Their captions are fixed texts, never translated.
struct ModeTab {
  const char* Caption;
  CItemPage* (*Make)(CIniSettingBase&, CIniLocalLan&, const std::optional<LinePool>&, QWidget*);
};
constexpr std::array<ModeTab, CConfigMode::kTabCount> kTabs{{
    {"SN", &MakePage<CSnDlg>},
    {"WIFI MAC", &MakePage<CWifiMacDlg>},
    {"LAN MAC", &MakePage<CLanMacDlg>},
    {"BT MAC", &MakePage<CBtMacDlg>},
    {"IMEI", &MakePage<ImeiDlg>},
}};

// The template, in dialog units.
constexpr int kDialogWidth = 333;
constexpr int kDialogHeight = 255;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
// Around the tab control, in pixels.
constexpr int kMargin = 10;
constexpr int kButtonStrip = 50;

}  // namespace

CConfigMode::CConfigMode(CIniSettingBase& settings, CIniLocalLan& lang, std::optional<LinePool> pool, QWidget* parent)
    : QDialog(parent), settings_(settings), lang_(lang) {
  setWindowTitle(QStringLiteral("Mode"));
  setFont(CItemPage::TemplateFont());
  CreateControls();
  // The dialog is translated while it holds no pages yet, so that the pages' controls
  // stay out of its language section; each page translates itself in its own.
  CQtWindowPort port(this);
  // In Debug mode the texts are captured into the language file; the dialog works
  // whether or not that file could be written.
  (void)lang_.TranslateWindow(port, settings_.Debug, IDD_MODE, false);
  CreatePages(pool);
  LayOut();
}

void CConfigMode::CreateControls() {
  tabs_ = new QTabWidget(this);
  TagControl(tabs_, IDC_MODE_TABS);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  TagControl(ok_, IDC_MODE_OK);
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  TagControl(cancel_, IDC_MODE_CANCEL);
  apply_ = new QPushButton(QStringLiteral("APPLY"), this);
  TagControl(apply_, IDC_MODE_APPLY);

  connect(ok_, &QPushButton::clicked, this, &CConfigMode::OnOk);
  connect(cancel_, &QPushButton::clicked, this, &CConfigMode::reject);
  connect(apply_, &QPushButton::clicked, this, &CConfigMode::OnApply);
}

void CConfigMode::CreatePages(const std::optional<LinePool>& pool) {
  for (size_t tab = 0; tab < kTabs.size(); ++tab) {
    pages_[tab] = kTabs[tab].Make(settings_, lang_, pool, tabs_);
    tabs_->addTab(pages_[tab], QString::fromLatin1(kTabs[tab].Caption));
  }
  tabs_->setCurrentIndex(0);
}

// The tab control fills the dialog but for a margin and the button strip; the dialog
// grows beyond its template size where the font would otherwise clip a page.
void CConfigMode::LayOut() {
  const DialogUnits units(font());
  const QSize frame(2 * kMargin, kMargin + kButtonStrip);
  const QSize client = units.Size(kDialogWidth, kDialogHeight).expandedTo(tabs_->minimumSizeHint() + frame);
  setFixedSize(client);
  tabs_->setGeometry(QRect(QPoint(kMargin, kMargin), client - frame));

  const QSize button = units.Size(kButtonWidth, kButtonHeight);
  const int top = client.height() - kMargin - button.height();
  int left = client.width() - kMargin;
  for (QPushButton* each : {apply_, cancel_, ok_}) {
    left -= button.width();
    each->setGeometry(QRect(QPoint(left, top), button));
    left -= units.X(4);
  }
}

int CConfigMode::CurrentTab() const { return tabs_->currentIndex(); }

void CConfigMode::SetCurrentTab(int tabIndex) { tabs_->setCurrentIndex(tabIndex); }

void CConfigMode::SetErrorBox(const ErrorBoxFunction& show) {
  for (CItemPage* page : pages_) page->SetErrorBox(show);
}

void CConfigMode::OnOk() {
  if (StoreItemSettings()) accept();
}

void CConfigMode::OnApply() {
  if (!StoreItemSettings()) return;
  for (CItemPage* page : PagesInHandlingOrder()) page->ShowRangeCount();
}

// Pages before a refusing one keep what they stored.
bool CConfigMode::StoreItemSettings() {
  for (CItemPage* page : PagesInHandlingOrder())
    if (!page->StoreItemSetting()) return false;
  return true;
}

// ItemId lists the items in handling order.
std::array<CItemPage*, CConfigMode::kTabCount> CConfigMode::PagesInHandlingOrder() const {
  std::array<CItemPage*, kTabCount> ordered{};
  for (CItemPage* page : pages_) ordered.at(static_cast<size_t>(page->Item())) = page;
  return ordered;
}
