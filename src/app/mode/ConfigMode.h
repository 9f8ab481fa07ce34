#pragma once

#include <QDialog>
#include <array>

#include "app/mode/ItemPage.h"

class CIniLocalLan;
class CIniSettingBase;
class QPushButton;
class QTabWidget;

// The Mode dialog: one tab per identity item, each holding that item's page. OK and
// APPLY run every page's store in handling order (serial number, Wi-Fi, BT, LAN, IMEI)
// and stop at the first page that refuses. The pages change the live settings record;
// saving it after OK is the caller's part. With a `pool` (the stations share their ranges),
// every page shows the line's range instead of the station's own, read-only.
class CConfigMode : public QDialog {
  Q_OBJECT

 public:
  CConfigMode(CIniSettingBase& settings, CIniLocalLan& lang, std::optional<LinePool> pool = std::nullopt,
              QWidget* parent = nullptr);

  static constexpr int kTabCount = 5;

  // The page on a tab, in tab order: SN, WIFI MAC, LAN MAC, BT MAC, IMEI.
  CItemPage& Page(int tabIndex) const { return *pages_.at(tabIndex); }
  int CurrentTab() const;
  void SetCurrentTab(int tabIndex);
  // Replaces the error box of every page (tests observe refusals through it).
  void SetErrorBox(const ErrorBoxFunction& show);

 private:
  void CreateControls();
  void CreatePages(const std::optional<LinePool>& pool);
  void LayOut();
  void OnOk();
  void OnApply();
  bool StoreItemSettings();
  std::array<CItemPage*, kTabCount> PagesInHandlingOrder() const;

  CIniSettingBase& settings_;
  CIniLocalLan& lang_;
  QTabWidget* tabs_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* apply_ = nullptr;
  std::array<CItemPage*, kTabCount> pages_{};  // by tab
};
