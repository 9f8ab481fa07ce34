#include "app/mode/ItemPage.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <array>
#include <limits>
#include <tuple>
#include <utility>

#include "app/DialogControl.h"
#include "app/DialogUnits.h"
#include "app/QtWindowPort.h"
#include "items/ItemAdvance.h"
#include "items/ItemTable.h"
#include "items/RangeRules.h"
#include "settings/IniLocalLan.h"
#include "settings/IniSettingBase.h"
#include "text/SafeFormat.h"
#include "text/TextCodec.h"

namespace {

// The page template, in dialog units.
constexpr int kPageWidth = 316;
constexpr int kPageHeight = 214;
constexpr int kRowTop = 56;
constexpr int kRowStep = 20;
constexpr int kLabelLeft = 20;
constexpr int kLabelWidth = 62;
constexpr int kBoxLeft = 86;
constexpr int kBoxWidth = 150;
constexpr int kBoxHeight = 14;
constexpr int kBrowseWidth = 24;
constexpr int kNoteWidth = 276;
constexpr int kNoteBottom = 204;  // inside the Config group, so that a long message has room

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// A box the operator may look at but not type into, and can tell as such at a glance.
void ShowAsReadOnly(QLineEdit* box) {
  box->setReadOnly(true);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  box->setPalette(palette);
}

QString ToQString(const std::u16string& text) { return QString::fromStdU16String(text); }
std::u16string TextOf(const QLineEdit* box) { return box->text().toStdU16String(); }

template <typename Widget>
Widget* Tagged(Widget* widget, int id) {
  TagControl(widget, id);
  return widget;
}

bool StartsWith(const std::u16string& text, const std::u16string& head) {
  return text.compare(0, head.size(), head) == 0;
}

bool EndsWith(const std::u16string& text, const std::u16string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The count kept in the settings' 32-bit fields: a longer range keeps the largest.
int32_t StoredCount(int64_t count) {
  return static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
}

// The range fields a store may write; the count left follows them.
constexpr std::array<std::u16string ItemSetting::*, 3> kRangeFields{&ItemSetting::Start, &ItemSetting::Current,
                                                                    &ItemSetting::End};

}  // namespace

CItemPage::CItemPage(const ItemPageFamily& family, CIniSettingBase& settings, CIniLocalLan& lang,
                     std::optional<LinePool> pool, QWidget* parent)
    : QWidget(parent), family_(family), settings_(settings), lang_(lang), pool_(std::move(pool)) {
  setFont(TemplateFont());
  CreateControls();
  ConnectControls();
  CQtWindowPort port(this);
  // In Debug mode the texts are captured into the language file; the page works whether
  // or not that file could be written.
  (void)lang_.TranslateWindow(port, settings_.Debug, family_.Template, false);
  ShowItemSetting();
}

QFont CItemPage::TemplateFont() { return QFont(QStringLiteral("MS Shell Dlg"), 8); }

void CItemPage::ShowErrorBox(QWidget* owner, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
  box.exec();
}

void CItemPage::CreateControls() {
  const DialogUnits units(font());
  setMinimumSize(units.Size(kPageWidth, kPageHeight));

  select_ = Tagged(new QCheckBox(QStringLiteral("select"), this), family_.SelectId);
  select_->setGeometry(units.Rect(10, 6, 90, 12));
  auto* group = Tagged(new QGroupBox(QStringLiteral("Config"), this), family_.GroupId);
  group->setGeometry(units.Rect(7, 22, 302, 186));
  group->lower();

  input_ = Tagged(new QRadioButton(QStringLiteral("Input/Scan"), this), family_.InputId);
  input_->setGeometry(units.Rect(kLabelLeft, 35, 76, 12));
  auto_ = Tagged(new QRadioButton(QStringLiteral("Auto"), this), family_.AutoId);
  auto_->setGeometry(units.Rect(104, 35, 64, 12));
  file_ = Tagged(new QRadioButton(QStringLiteral("File"), this), family_.FileId);
  file_->setGeometry(units.Rect(176, 35, 56, 12));

  int top = kRowTop;
  auto nextRow = [&](const PageRow& row) {
    QLineEdit* box = AddRow(row, top);
    top += kRowStep;
    return box;
  };
  if (family_.HasAffixes()) {
    prefix_ = nextRow(family_.Prefix);
    suffix_ = nextRow(family_.Suffix);
  }
  start_ = nextRow(family_.Start);
  current_ = nextRow(family_.Current);
  end_ = nextRow(family_.End);
  count_ = nextRow(family_.Count);
  count_->setReadOnly(true);
  // The file row is hidden on this platform: the pool's note takes its place.
  if (pool_) CreatePoolNote(top);
  filePath_ = nextRow(family_.FilePath);
  filePath_->setReadOnly(true);
  browse_ = Tagged(new QPushButton(QStringLiteral("..."), this), family_.BrowseId);
  browse_->setGeometry(units.Rect(kBoxLeft + kBoxWidth + 4, top - kRowStep, kBrowseWidth, kBoxHeight));

  for (QLineEdit* box : {prefix_, suffix_, start_, current_, end_, count_})
    if (box) rangeBoxes_.push_back(box);
  if (pool_)
    for (QLineEdit* box : rangeBoxes_) ShowAsReadOnly(box);

  // The File source has no working controls on this platform.
  const std::initializer_list<QWidget*> fileControls{file_, FindControl(this, family_.FilePath.LabelId), filePath_,
                                                     browse_};
  for (QWidget* control : fileControls) control->hide();
}

// Says where the line's range is set, or why the pool could not be read. The note is no
// control of the template: its text comes from the language's texts, not the page's.
void CItemPage::CreatePoolNote(int top) {
  const DialogUnits units(font());
  poolNote_ = new QLabel(this);
  poolNote_->setGeometry(units.Rect(kLabelLeft, top, kNoteWidth, kNoteBottom - top));
  poolNote_->setWordWrap(true);
  poolNote_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  std::u16string note;
  if (!pool_->Problem.empty()) {
    note = text::SafeFormat(lang_.GetLocalString(u"LANG:IDS_MODE_POOL_UNREAD"), {text::FromUtf8(pool_->Problem)});
    poolNote_->setStyleSheet(QStringLiteral("color: #c00000;"));
  } else {
    note = lang_.GetLocalString(pool_->Find(family_.Item) ? u"LANG:IDS_MODE_POOL_SHOWN" : u"LANG:IDS_MODE_POOL_NONE");
  }
  poolNote_->setText(ToQString(note));
}

QLineEdit* CItemPage::AddRow(const PageRow& row, int top) {
  const DialogUnits units(font());
  auto* label = Tagged(new QLabel(QString::fromLatin1(row.Caption), this), row.LabelId);
  label->setGeometry(units.Rect(kLabelLeft, top, kLabelWidth, kBoxHeight));
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  auto* box = Tagged(new QLineEdit(this), row.BoxId);
  box->setGeometry(units.Rect(kBoxLeft, top, kBoxWidth, kBoxHeight));
  label->setBuddy(box);
  return box;
}

void CItemPage::ConnectControls() {
  connect(select_, &QCheckBox::clicked, this, &CItemPage::OnSelectClicked);
  connect(input_, &QRadioButton::clicked, this, &CItemPage::OnInputClicked);
  connect(auto_, &QRadioButton::clicked, this, &CItemPage::OnAutoClicked);
  count_->installEventFilter(this);
}

// The Count box recounts whenever it is entered, so it shows what the typed range holds.
bool CItemPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == count_ && event->type() == QEvent::FocusIn) ShowRangeCount();
  return QWidget::eventFilter(watched, event);
}

void CItemPage::ShowItemSetting() {
  const ItemSetting item = Snapshot();
  if (family_.HasAffixes()) {
    prefix_->setText(ToQString(item.Prefix));
    suffix_->setText(ToQString(item.Suffix));
  } else {
    filePath_->setText(ToQString(item.FileName));
  }
  ShowRange(item);
  select_->setChecked(item.Selected != 0);
  ShowSource(item);
  shown_ = ReadControls();
}

// The station's own range, or the line's as the pool stood when the dialog opened; a pool
// without a range for the item, or one that could not be read, shows empty boxes.
void CItemPage::ShowRange(const ItemSetting& item) {
  if (!pool_) {
    start_->setText(ToQString(item.Start));
    current_->setText(ToQString(item.Current));
    end_->setText(ToQString(item.End));
    count_->setText(QString::number(item.Left));
    return;
  }
  const record::PoolRange* range = pool_->Find(family_.Item);
  start_->setText(range ? Utf8(range->Start) : QString());
  current_->setText(range ? Utf8(range->Next) : QString());
  end_->setText(range ? Utf8(range->End) : QString());
  count_->setText(range ? QString::number(range->Left()) : QString());
}

ItemSetting CItemPage::ReadControls() const {
  ItemSetting controls;
  controls.Selected = select_->isChecked() ? 1 : 0;
  controls.SourceNumber = static_cast<int32_t>(CheckedSource());
  if (family_.HasAffixes()) {
    controls.Prefix = TextOf(prefix_);
    controls.Suffix = TextOf(suffix_);
  }
  controls.Start = TextOf(start_);
  controls.Current = TextOf(current_);
  controls.End = TextOf(end_);
  return controls;
}

void CItemPage::ShowSource(const ItemSetting& item) {
  const bool selected = item.Selected != 0;
  switch (item.SourceNumber) {
    case static_cast<int32_t>(ItemSource::Auto):
      CheckSource(ItemSource::Auto);
      SetRangeEnabled(selected);
      filePath_->setEnabled(false);
      browse_->setEnabled(false);
      return;
    case static_cast<int32_t>(ItemSource::Input):
      CheckSource(ItemSource::Input);
      SetRangeEnabled(false);
      browse_->setEnabled(false);
      return;
    case static_cast<int32_t>(ItemSource::File): break;
    default:
      if (!family_.OtherSourceAsFile) {
        CheckSource(std::nullopt);
        return;
      }
  }
  CheckSource(ItemSource::File);
  SetRangeEnabled(false);
  browse_->setEnabled(selected);
}

// Checks the button of a source, or none. Auto-exclusive buttons refuse to be all clear,
// so the exclusivity is lifted while the states are set.
void CItemPage::CheckSource(std::optional<ItemSource> source) {
  const std::array<std::pair<QRadioButton*, ItemSource>, 3> buttons{
      {{input_, ItemSource::Input}, {auto_, ItemSource::Auto}, {file_, ItemSource::File}}};
  for (const auto& [button, buttonSource] : buttons) {
    button->setAutoExclusive(false);
    button->setChecked(source == buttonSource);
    button->setAutoExclusive(true);
  }
}

ItemSource CItemPage::CheckedSource() const {
  if (input_->isChecked()) return ItemSource::Input;
  if (auto_->isChecked()) return ItemSource::Auto;
  return ItemSource::File;
}

void CItemPage::SetRangeEnabled(bool enabled) {
  for (QLineEdit* box : rangeBoxes_) box->setEnabled(enabled);
}

void CItemPage::OnSelectClicked() {
  Change([](ItemSetting& item) { item.Selected = item.Selected == 0 ? 1 : 0; });
  ShowItemSetting();
}

void CItemPage::OnInputClicked() {
  Change([](ItemSetting& item) { item.SourceNumber = static_cast<int32_t>(ItemSource::Input); });
  SetRangeEnabled(false);
  browse_->setEnabled(false);
}

void CItemPage::OnAutoClicked() {
  Change([](ItemSetting& item) { item.SourceNumber = static_cast<int32_t>(ItemSource::Auto); });
  SetRangeEnabled(Snapshot().Selected != 0);
  filePath_->setEnabled(false);
  browse_->setEnabled(false);
}

bool CItemPage::StoreItemSetting() {
  const ItemSetting typed = ReadControls();
  if (!IsEdited(typed)) return true;
  // Selection, source and the serial number's affixes are kept even when the range is
  // refused below.
  Change([&](ItemSetting& item) {
    StoreIfEdited(item, typed, &ItemSetting::Selected);
    if (typed.Selected == 0) return;
    StoreIfEdited(item, typed, &ItemSetting::Prefix);
    StoreIfEdited(item, typed, &ItemSetting::Suffix);
    StoreIfEdited(item, typed, &ItemSetting::SourceNumber);
  });
  // Any edit that leaves the item selected with the Auto source has its range checked,
  // as it will stand with the edits. A refused page stays edited, so the next store
  // checks it again. The line's range is the record's to check, never the page's to store.
  if (!pool_ && typed.Selected != 0 && typed.Source() == ItemSource::Auto) {
    if (const std::optional<Refusal> refusal = StoreRange(typed)) {
      Refuse(*refusal);
      return false;
    }
  }
  shown_ = typed;
  return true;
}

template <typename Field>
void CItemPage::StoreIfEdited(ItemSetting& item, const ItemSetting& typed, Field ItemSetting::*field) {
  if (typed.*field != shown_.*field) item.*field = typed.*field;
}

bool CItemPage::IsEdited(const ItemSetting& typed) const {
  const auto controls = [](const ItemSetting& item) {
    return std::tie(item.Selected, item.SourceNumber, item.Prefix, item.Suffix, item.Start, item.Current, item.End);
  };
  return controls(typed) != controls(shown_);
}

// Checked and stored under one hold of the lock, so that a job's advance cannot fall
// between the check and the count stored with it.
std::optional<CItemPage::Refusal> CItemPage::StoreRange(const ItemSetting& typed) {
  std::optional<Refusal> refusal;
  Change([&](ItemSetting& item) {
    ItemSetting range = item;
    for (auto field : kRangeFields) StoreIfEdited(range, typed, field);
    refusal = FindRefusal(range);
    if (refusal) return;
    range.Left = range.CountWhenStored =
        StoredCount(RangeCount(RangeShapeOf(family_.Item, range), range.Current, range.End).value_or(0));
    item = range;
  });
  return refusal;
}

std::optional<CItemPage::Refusal> CItemPage::FindRefusal(const ItemSetting& range) const {
  const std::array<std::pair<const std::u16string&, Refusal>, 3> values{{
      {range.Start, {u"IDS_ERROR_SS_SEGMENT_START", start_}},
      {range.Current, {u"IDS_ERROR_SS_SEGMENT_CURRENT", current_}},
      {range.End, {u"IDS_ERROR_SS_SEGMENT_END", end_}},
  }};
  for (const auto& [value, refusal] : values)
    if (!IsAcceptedValue(value, range.Prefix)) return refusal;
  if (family_.HasAffixes() && !EndsWith(range.Start, range.Suffix))
    return Refusal{u"IDS_ERROR_SS_SEGMENT_START", nullptr};
  // Current and End must be what the advance gives from Start: a count taken any other way
  // would promise values the range never gives.
  const RangeShape shape = RangeShapeOf(family_.Item, range);
  for (const auto& [from, to] : {std::pair{&range.Start, &range.Current}, std::pair{&range.Current, &range.End}}) {
    const RangeFault fault = CheckRange(shape, *from, *to).Fault;
    if (fault == RangeFault::None) continue;
    return Refusal{fault == RangeFault::Reversed ? u"IDS_ERROR_MAC_SEGMENT" : u"IDS_ERROR_RANGE_UNREACHABLE", nullptr};
  }
  return std::nullopt;
}

// A serial number has no form of its own beyond the rule of every value: it has to carry
// the range's prefix.
bool CItemPage::IsAcceptedValue(const std::u16string& value, const std::u16string& prefix) const {
  if (family_.HasAffixes() && !StartsWith(value, prefix)) return false;
  return IsValidItemText(Info().Form, value);
}

void CItemPage::Refuse(const Refusal& refusal) {
  const std::u16string text = text::SafeFormat(lang_.GetLocalString(refusal.Key), {Info().PageName});
  showError_(window(), ToQString(lang_.GetLocalString(u"IDS_ERROR_CAPTION")), ToQString(text));
  if (refusal.Focus) refusal.Focus->setFocus();
}

void CItemPage::ShowRangeCount() {
  // The pool's count takes the values given back into account, which Current and End cannot.
  if (pool_) return;
  const ItemSetting typed = ReadControls();
  // A range the store would refuse gives no value: it counts none.
  const int64_t count = RangeCount(RangeShapeOf(family_.Item, typed), typed.Current, typed.End).value_or(0);
  count_->setText(QString::number(count));
}

const ItemInfo& CItemPage::Info() const { return ItemInfoOf(family_.Item); }

ItemSetting CItemPage::Snapshot() const {
  const auto guard = settings_.Guard();
  return settings_.Item(family_.Item);
}

template <typename Edit>
void CItemPage::Change(Edit&& edit) {
  const auto guard = settings_.Guard();
  edit(settings_.Item(family_.Item));
}
