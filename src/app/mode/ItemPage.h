#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/mode/ItemPageFamily.h"
#include "app/mode/LinePool.h"

class CIniLocalLan;
class CIniSettingBase;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct ItemInfo;
struct ItemSetting;

// Tells the operator why a page refused its boxes: an error box with an OK button.
using ErrorBoxFunction = std::function<void(QWidget* owner, const QString& caption, const QString& text)>;

// One item's page of the Mode dialog: whether the item is written, where its value comes
// from, and its Auto range. The page works on the live settings record; "select" and the
// source buttons change Selected and the source at the click, the range only through StoreItemSetting.
// A job may move the range on (Current and the count left) while the page is open, so a
// store writes only what the operator changed on the page since it was shown.
//
// While the stations share their ranges (a `pool` is given), the range is the line's: the
// page shows the pool's Start, next value (in Current), End and values left (in Count),
// read-only, and never stores a range; a line below says where the range is set, or why
// the pool could not be read. Selection and source stay the page's. Window thread.
class CItemPage : public QWidget {
  Q_OBJECT

 public:
  CItemPage(const ItemPageFamily& family, CIniSettingBase& settings, CIniLocalLan& lang,
            std::optional<LinePool> pool = std::nullopt, QWidget* parent = nullptr);

  // Puts the item's settings into the controls; they become what the page shows.
  void ShowItemSetting();
  // Stores the controls the operator changed since they were shown into the item, and
  // nothing else: an unchanged Current never sets back an advance made meanwhile. After
  // any edit that leaves the item selected and Auto, the range is checked as it will
  // stand (the edited boxes over the item's live values) and its count follows that
  // range; a page with nothing edited stores nothing. False when refused, after
  // telling the operator and, where one box is at fault, moving the focus into it.
  [[nodiscard]] bool StoreItemSetting();
  // Recomputes the Count box from the Current and End boxes as they stand, by the range
  // rule (RangeCount): a range the store would refuse counts 0. With a pool, the Count
  // box keeps the pool's values left.
  void ShowRangeCount();

  ItemId Item() const { return family_.Item; }
  const ItemPageFamily& Family() const { return family_; }
  void SetErrorBox(ErrorBoxFunction show) { showError_ = std::move(show); }

  static QFont TemplateFont();
  static void ShowErrorBox(QWidget* owner, const QString& caption, const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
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

  void CreatePoolNote(int top);
  void ShowRange(const ItemSetting& item);
  void ShowSource(const ItemSetting& item);
  void CheckSource(std::optional<ItemSource> source);
  ItemSource CheckedSource() const;
  void SetRangeEnabled(bool enabled);

  // The fields the controls stand for, as they now stand.
  ItemSetting ReadControls() const;
  // Copies a field the operator changed since it was shown into the item.
  template <typename Field>
  void StoreIfEdited(ItemSetting& item, const ItemSetting& typed, Field ItemSetting::*field);
  bool IsEdited(const ItemSetting& typed) const;
  std::optional<Refusal> StoreRange(const ItemSetting& typed);

  std::optional<Refusal> FindRefusal(const ItemSetting& range) const;
  bool IsAcceptedValue(const std::u16string& value, const std::u16string& prefix) const;
  void Refuse(const Refusal& refusal);

  const ItemInfo& Info() const;
  ItemSetting Snapshot() const;
  template <typename Edit>
  void Change(Edit&& edit);

  const ItemPageFamily& family_;
  CIniSettingBase& settings_;
  CIniLocalLan& lang_;
  ErrorBoxFunction showError_ = &CItemPage::ShowErrorBox;
  const std::optional<LinePool> pool_;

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
  QLabel* poolNote_ = nullptr;          // with a pool only
  // The controls' fields (Selected, SourceNumber, Prefix, Suffix, Start, Current, End) as last shown, or as last stored
  // without a refusal.
  ItemSetting shown_;
};

// The five pages, one per item.
template <const ItemPageFamily& kFamily>
class CItemPageOf : public CItemPage {
 public:
  CItemPageOf(CIniSettingBase& settings, CIniLocalLan& lang, std::optional<LinePool> pool = std::nullopt,
              QWidget* parent = nullptr)
      : CItemPage(kFamily, settings, lang, std::move(pool), parent) {}
};

using CSnDlg = CItemPageOf<kSnPageFamily>;
using CWifiMacDlg = CItemPageOf<kWifiMacPageFamily>;
using CLanMacDlg = CItemPageOf<kLanMacPageFamily>;
using CBtMacDlg = CItemPageOf<kBtMacPageFamily>;
using ImeiDlg = CItemPageOf<kImeiPageFamily>;
