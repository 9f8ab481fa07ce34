#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/mode/ItemPageFamily.h"

class CIniLocalLan;
class CIniSettingBase;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct ItemInfo;
struct ItemSetting;

// Tells the operator why a page refused its boxes: an error box with an OK button.
using ErrorBoxFunction = std::function<void(QWidget* owner, const QString& caption, const QString& text)>;

// One item's page of the Mode dialog: whether the item is written, where its value comes
// from, and its Auto range. The page works on the live settings record; "select" and the
// source buttons change WR and AI at the click, the range only through StoreItemSetting.
class CItemPage : public QWidget {
  Q_OBJECT

 public:
  CItemPage(const ItemPageFamily& family, CIniSettingBase& settings, CIniLocalLan& lang,
            QWidget* parent = nullptr);

  // Puts the item's settings into the controls.
  void ShowItemSetting();
  // Checks the boxes and stores them into the item; false when refused, after telling the
  // operator and, where one box is at fault, moving the focus into it.
  bool StoreItemSetting();
  // Recomputes the Count box from the Current and End boxes as they stand.
  void ShowRangeCount();

  ItemId Item() const { return family_.Item; }
  const ItemPageFamily& Family() const { return family_; }
  void SetErrorBox(ErrorBoxFunction show) { showError_ = std::move(show); }

  static QFont TemplateFont();
  static void ShowErrorBox(QWidget* owner, const QString& caption, const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct RangeTexts {
    std::u16string Start, Current, End;
  };
  struct Refusal {
    const char16_t* Key;
    QLineEdit* Focus;  // nullptr: the focus stays where it is
  };

  void CreateControls();
  QLineEdit* AddRow(const PageRow& row, int top);
  void ConnectControls();

  void OnSelectClicked();
  void OnInputClicked();
  void OnAutoClicked();

  void ShowSource(const ItemSetting& item);
  void CheckSource(std::optional<ItemSource> source);
  ItemSource CheckedSource() const;
  void SetRangeEnabled(bool enabled);

  std::optional<Refusal> FindRefusal(const RangeTexts& range) const;
  bool IsAcceptedValue(const std::u16string& value) const;
  void Refuse(const Refusal& refusal);

  const ItemInfo& Info() const;
  ItemSetting Snapshot() const;
  template <typename Edit>
  void Change(Edit&& edit);

  const ItemPageFamily& family_;
  CIniSettingBase& settings_;
  CIniLocalLan& lang_;
  ErrorBoxFunction showError_ = &CItemPage::ShowErrorBox;

  QCheckBox* select_ = nullptr;
  QRadioButton* input_ = nullptr;
  QRadioButton* auto_ = nullptr;
  QRadioButton* file_ = nullptr;
  QLineEdit* prefix_ = nullptr;  // serial page only
  QLineEdit* suffix_ = nullptr;  // serial page only
  QLineEdit* start_ = nullptr;
  QLineEdit* current_ = nullptr;
  QLineEdit* end_ = nullptr;
  QLineEdit* count_ = nullptr;
  QLineEdit* filePath_ = nullptr;
  QPushButton* browse_ = nullptr;
  std::vector<QLineEdit*> rangeBoxes_;  // enabled together with the Auto source
};

// The five pages, one per item.
template <const ItemPageFamily& kFamily>
class CItemPageOf : public CItemPage {
 public:
  CItemPageOf(CIniSettingBase& settings, CIniLocalLan& lang, QWidget* parent = nullptr)
      : CItemPage(kFamily, settings, lang, parent) {}
};

using CSnDlg = CItemPageOf<kSnPageFamily>;
using CWifiMacDlg = CItemPageOf<kWifiMacPageFamily>;
using CLanMacDlg = CItemPageOf<kLanMacPageFamily>;
using CBtMacDlg = CItemPageOf<kBtMacPageFamily>;
using ImeiDlg = CItemPageOf<kImeiPageFamily>;
