/*
 * Exercises one mode page, CItemPage, on its own. Each test fills an ItemSetting, opens a page for
 * one item's family of control ids, optionally with a line pool of shared ranges, types into its
 * boxes and calls StoreItemSetting or ShowRangeCount. Refusals are caught with their caption and
 * their text, built from kLanguage, and the focused widget shows which box the page blamed.
 * SelectAuto plants a range and a count of 7 that every refusal must leave untouched.
 * Parameterised suites cover the MAC and IMEI form checks, the serial page's prefix and suffix,
 * items that pass unchecked and how stored sources are shown.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/DialogControl.h"
#include "app/mode/ItemPage.h"
#include "app/mode/LinePool.h"
#include "settings/IniLocalLan.h"
#include "settings/IniSettingBase.h"
#include "support/TempDir.h"

namespace {

struct ShownError {
  QString caption;
  QString text;
};

// Message texts that name their item, so each refusal shows which key and which page.
constexpr const char* kLanguage =
    "[LANG]\n"
    "IDS_ERROR_CAPTION=Error\n"
    "IDS_ERROR_SS_SEGMENT_START=start of %s\n"
    "IDS_ERROR_SS_SEGMENT_CURRENT=current of %s\n"
    "IDS_ERROR_SS_SEGMENT_END=end of %s\n"
    "IDS_ERROR_MAC_SEGMENT=order of %s\n"
    "IDS_ERROR_RANGE_UNREACHABLE=unreachable %s\n"
    "IDS_MODE_POOL_SHOWN=the line's range\n"
    "IDS_MODE_POOL_NONE=no line range\n"
    "IDS_MODE_POOL_UNREAD=pool unread: %s\n";

// This names the range box a refusal should focus; None means focus stays where the test put it.
enum class Box { None, Start, Current, End };

class ItemPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("lang.ini", kLanguage);
    ASSERT_TRUE(lang.Load(dir.WidePath() + u"lang.ini"));
    lang.GetLocalString(u"LANG:IDS_TEXT_APPNAME");  // as the start-up does: plain keys read LANG
  }

  // Rebuilds the page for one family. The window is activated so that focus moves made by the page
  // can be read from QApplication::focusWidget.
  CItemPage& Open(const ItemPageFamily& family, std::optional<LinePool> pool = std::nullopt) {
    page = std::make_unique<CItemPage>(family, settings, lang, std::move(pool));
    page->SetErrorBox([this](QWidget*, const QString& caption, const QString& text) {
      errors.push_back({caption, text});
    });
    page->show();
    page->activateWindow();
    QApplication::processEvents();
    return *page;
  }

  template <typename Widget = QLineEdit>
  Widget* Control(int id) {
    auto* widget = FindControlAs<Widget>(page.get(), id);
    EXPECT_NE(widget, nullptr) << "control " << id;
    return widget;
  }
  QLineEdit* RangeBox(Box box) {
    const ItemPageFamily& family = page->Family();
    switch (box) {
      case Box::Start: return Control(family.Start.BoxId);
      case Box::Current: return Control(family.Current.BoxId);
      case Box::End: return Control(family.End.BoxId);
      case Box::None: break;
    }
    // Box::None has no box and gives null.
    return nullptr;
  }
  void TypeRange(const QString& start, const QString& current, const QString& end) {
    RangeBox(Box::Start)->setText(start);
    RangeBox(Box::Current)->setText(current);
    RangeBox(Box::End)->setText(end);
  }
  // Selected, Auto, with a stored range that a refusal must leave alone.
  ItemSetting& SelectAuto(ItemId id) {
    // The text "stored" fails every check and 7 is no count these ranges give, so a test can tell
    // a refused store from an accepted one.
    ItemSetting& item = settings.Item(id);
    item.Selected = 1;
    item.SourceNumber = static_cast<int32_t>(ItemSource::Auto);
    item.Start = item.Current = item.End = u"stored";
    item.Left = item.CountWhenStored = 7;
    return item;
  }

  // The visible texts of the page's labels that are no control of its template.
  QStringList Notes() {
    // Labels with control id 0 are the page's own notes, such as the pool messages in kLanguage.
    QStringList notes;
    for (QLabel* label : page->findChildren<QLabel*>())
      if (ControlId(label) == 0 && label->isVisible()) notes << label->text();
    return notes;
  }

  TempDir dir;
  CIniSettingBase settings;
  CIniLocalLan lang;
  std::unique_ptr<CItemPage> page;
  std::vector<ShownError> errors;
};

TEST_F(ItemPageTest, WifiRangeStoresItsCountAndTheCountBoxShowsItWhenFocused) {
  SelectAuto(ItemId::WM);
  Open(kWifiMacPageFamily);
  TypeRange("001122334455", "001122334455", "0011223344FF");

  ASSERT_TRUE(page->StoreItemSetting());
  const ItemSetting& wm = settings.WM;
  EXPECT_EQ(wm.Start, u"001122334455");
  EXPECT_EQ(wm.Current, u"001122334455");
  EXPECT_EQ(wm.End, u"0011223344FF");
  EXPECT_EQ(wm.Left, 171);
  EXPECT_EQ(wm.CountWhenStored, 171);
  EXPECT_TRUE(errors.empty());

  // Focusing the count box replaces whatever it shows with the stored count, here 0xFF - 0x55 + 1
  // = 171.
  QLineEdit* count = Control(kWifiMacPageFamily.Count.BoxId);
  count->setText("0");
  count->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(count->text(), "171");
}

struct FormCase {
  const ItemPageFamily* family;
  const char* start;
  const char* current;
  const char* end;
  const char* message;  // empty: accepted
  Box focus;
};

// Names each case in gtest output by its template and range texts.
void PrintTo(const FormCase& c, std::ostream* out) {
  *out << c.family->Template << " " << c.start << " " << c.current << " " << c.end;
}

class ItemPageFormTest : public ItemPageTest, public ::testing::WithParamInterface<FormCase> {};

// The MAC and IMEI pages check every range text's form, then the range's order.
TEST_P(ItemPageFormTest, ChecksEachTextThenTheOrder) {
  const FormCase& c = GetParam();
  ItemSetting& item = SelectAuto(c.family->Item);
  Open(*c.family);
  // Focus is parked on the select box; an order error blames no single box, so focus should stay
  // there.
  QWidget* elsewhere = Control<QCheckBox>(c.family->SelectId);
  elsewhere->setFocus();
  TypeRange(c.start, c.current, c.end);

  const bool accepted = page->StoreItemSetting();

  if (std::string(c.message).empty()) {
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(item.Start, QString(c.start).toStdU16String());
    return;
  }
  EXPECT_FALSE(accepted);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].caption, "Error");
  EXPECT_EQ(errors[0].text, c.message);
  QWidget* expectedFocus = c.focus == Box::None ? elsewhere : RangeBox(c.focus);
  EXPECT_EQ(QApplication::focusWidget(), expectedFocus);
  // Both the stored texts and the count must be untouched after a refusal.
  EXPECT_EQ(item.Start, u"stored");
  EXPECT_EQ(item.Left, 7);
  EXPECT_EQ(item.CountWhenStored, 7);
}

// A dashed MAC is refused as Start, and an End whose first octet is 01 is refused as End. An
// 11-digit Current is refused. A Current below Start or above End, or an End below Start, is an
// order error, and lowercase hex passes. Each refused 15-digit IMEI differs only in its last digit
// from an accepted one (…518 passes where …519 fails), while 14 digits pass as they are.
INSTANTIATE_TEST_SUITE_P(
    Pages, ItemPageFormTest,
    ::testing::Values(
        FormCase{&kWifiMacPageFamily, "00-11-22-33-44-55", "001122334455", "0011223344FF", "start of WIFI MAC",
                 Box::Start},
        FormCase{&kWifiMacPageFamily, "001122334455", "001122334455", "0111223344FF", "end of WIFI MAC", Box::End},
        FormCase{&kLanMacPageFamily, "001122334455", "00112233445", "0011223344FF", "current of LAN MAC", Box::Current},
        FormCase{&kLanMacPageFamily, "001122334455", "001122334454", "0011223344FF", "order of LAN MAC", Box::None},
        FormCase{&kBtMacPageFamily, "001122334455", "001122334460", "00112233445F", "order of BT MAC", Box::None},
        FormCase{&kBtMacPageFamily, "001122334455", "001122334455", "0011213344FF", "order of BT MAC", Box::None},
        FormCase{&kBtMacPageFamily, "0a1b2d3e4f5a", "0a1b2d3e4f5a", "0A1B2D3E4F5A", "", Box::None},
        FormCase{&kImeiPageFamily, "490154203237518", "490154203237518", "490154203237609", "", Box::None},
        FormCase{&kImeiPageFamily, "490154203237519", "490154203237519", "490154203237600", "start of IMEI",
                 Box::Start},
        FormCase{&kImeiPageFamily, "49015420323751", "49015420323751", "49015420323799", "", Box::None},
        FormCase{&kImeiPageFamily, "490154203237518", "490154203237519", "490154203237609", "current of IMEI",
                 Box::Current},
        // The first octet would pass 03, a group address, on its way to 04.
        FormCase{&kWifiMacPageFamily, "02FFFFFFFFF0", "02FFFFFFFFF0", "040000000010", "unreachable WIFI MAC",
                 Box::None}));

struct AffixCase {
  const char* prefix;
  const char* suffix;
  const char* start;
  const char* current;
  const char* end;
  const char* message;  // empty: accepted
  Box focus;
  int32_t count;  // when accepted
};

void PrintTo(const AffixCase& c, std::ostream* out) {
  *out << "'" << c.prefix << "' '" << c.suffix << "' " << c.start << " " << c.current << " " << c.end;
}

class SerialPageTest : public ItemPageTest, public ::testing::WithParamInterface<AffixCase> {};

// Every serial number of a range carries the prefix and the suffix, and Current and End are
// what counting up the digits between them gives from Start.
TEST_P(SerialPageTest, HoldsTheRangeToItsPrefixAndSuffix) {
  // The serial page's fixture is the same as for the form cases, with the prefix and suffix typed
  // before the range.
  const AffixCase& c = GetParam();
  ItemSetting& ds = SelectAuto(ItemId::DS);
  Open(kSnPageFamily);
  QWidget* elsewhere = Control<QCheckBox>(kSnPageFamily.SelectId);
  elsewhere->setFocus();
  Control(kSnPageFamily.Prefix.BoxId)->setText(c.prefix);
  Control(kSnPageFamily.Suffix.BoxId)->setText(c.suffix);
  TypeRange(c.start, c.current, c.end);

  const bool accepted = page->StoreItemSetting();

  // The affixes are kept whether or not the range is.
  EXPECT_EQ(ds.Prefix, QString(c.prefix).toStdU16String());
  EXPECT_EQ(ds.Suffix, QString(c.suffix).toStdU16String());
  if (std::string(c.message).empty()) {
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ds.End, QString(c.end).toStdU16String());
    EXPECT_EQ(ds.Left, c.count);
    EXPECT_EQ(ds.CountWhenStored, c.count);
    return;
  }
  EXPECT_FALSE(accepted);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, c.message);
  EXPECT_EQ(QApplication::focusWidget(), c.focus == Box::None ? elsewhere : RangeBox(c.focus));
  EXPECT_EQ(ds.Start, u"stored");
  EXPECT_EQ(ds.Left, 7);
}

// Counts run over the digits between prefix and suffix, from Current to End: 1..100 gives 100, and
// 5..100 with suffix X gives 96. The prefix is case-sensitive, so "sn" is refused. A body with a
// space or an empty box is refused, and so is a Start shorter than its affixes, such as "X"
// against LONGSUFFIX. Under the SN2024 prefix, 0001..9999 gives 9999.
INSTANTIATE_TEST_SUITE_P(
    Affixes, SerialPageTest,
    ::testing::Values(
        AffixCase{"SN", "", "SN00000001", "SN00000001", "SN00000100", "", Box::None, 100},
        AffixCase{"SN", "", "AB00000001", "SN00000001", "SN00000100", "start of DEV SN", Box::Start, 0},
        AffixCase{"SN", "", "SN00000001", "sn00000002", "SN00000100", "current of DEV SN", Box::Current, 0},
        AffixCase{"SN", "", "SN00000001", "SN00000002", "S", "end of DEV SN", Box::End, 0},
        AffixCase{"SN", "X", "SN00000001X", "SN00000005X", "SN00000100X", "", Box::None, 96},
        // The advance keeps the suffix: a Current without it is never reached.
        AffixCase{"SN", "X", "SN00000001X", "SN00000005", "SN00000100X", "unreachable DEV SN", Box::None, 0},
        AffixCase{"SN", "X", "SN00000001", "SN00000005", "SN00000100X", "start of DEV SN", Box::None, 0},
        AffixCase{"", "LONGSUFFIX", "X", "X", "X", "start of DEV SN", Box::None, 0},
        AffixCase{"SN", "", "SN00000009", "SN00000001", "SN00000100", "order of DEV SN", Box::None, 0},
        AffixCase{"SN", "", "SN0100", "SN0050", "SN0001", "order of DEV SN", Box::None, 0},
        AffixCase{"", "", "", "", "", "start of DEV SN", Box::Start, 0},
        AffixCase{"SN", "", "SN 0001", "SN 0001", "SN 0100", "start of DEV SN", Box::Start, 0},
        // Only the four digits after the prefix count: the body wraps to 0000 long before
        // a five-digit End, and 0005 comes before 9990, not after it.
        AffixCase{"SN2024", "", "SN20240001", "SN20240001", "SN202410000", "unreachable DEV SN", Box::None, 0},
        AffixCase{"SN2024", "", "SN20249990", "SN20249990", "SN20240005", "order of DEV SN", Box::None, 0},
        AffixCase{"SN2024", "", "SN20240001", "SN20240001", "SN20249999", "", Box::None, 9999}));

// This case tells whether the item is selected and which source button is checked before storing.
struct PassCase {
  const ItemPageFamily* family;
  bool select;
  ItemSource source;
};

void PrintTo(const PassCase& c, std::ostream* out) {
  *out << c.family->Template << (c.select ? " selected " : " not selected ") << static_cast<int>(c.source);
}

class ItemPagePassTest : public ItemPageTest, public ::testing::WithParamInterface<PassCase> {};

// An item that is not selected, or whose value is not Auto, passes whatever its boxes
// hold and keeps its stored range.
TEST_P(ItemPagePassTest, StoresSelectionAndSourceOnly) {
  const PassCase& c = GetParam();
  ItemSetting& item = SelectAuto(c.family->Item);
  Open(*c.family);
  Control<QCheckBox>(c.family->SelectId)->setChecked(c.select);
  // Only the Input and Auto buttons are clicked, following the case's source.
  Control<QRadioButton>(c.source == ItemSource::Input ? c.family->InputId : c.family->AutoId)->setChecked(true);
  TypeRange("bad", "bad", "bad");

  EXPECT_TRUE(page->StoreItemSetting());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(item.Selected, c.select ? 1 : 0);
  // Unselected cases expect the Auto source that both SelectAuto and the case gave.
  EXPECT_EQ(item.SourceNumber, c.select ? static_cast<int32_t>(c.source) : static_cast<int32_t>(ItemSource::Auto));
  EXPECT_EQ(item.Start, u"stored");
  EXPECT_EQ(item.Left, 7);
}

INSTANTIATE_TEST_SUITE_P(Pages, ItemPagePassTest,
                         ::testing::Values(PassCase{&kSnPageFamily, false, ItemSource::Auto},
                                           PassCase{&kSnPageFamily, true, ItemSource::Input},
                                           PassCase{&kWifiMacPageFamily, false, ItemSource::Auto},
                                           PassCase{&kImeiPageFamily, true, ItemSource::Input}));

// An untouched page writes nothing back, not even a source it cannot show or a range it
// would refuse: the record may have moved on since the page was filled.
TEST_F(ItemPageTest, AnUntouchedPageStoresNothing) {
  // Source 3 is one the LAN page shows with no button checked. The record then moves on behind the
  // open page, and the untouched page must not write back the texts or the count it was filled
  // with.
  ItemSetting& lm = SelectAuto(ItemId::LM);
  lm.SourceNumber = 3;
  Open(kLanMacPageFamily);
  lm.Current = u"moved on";
  lm.Left = 6;

  EXPECT_TRUE(page->StoreItemSetting());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(lm.SourceNumber, 3);
  EXPECT_EQ(lm.Current, u"moved on");
  EXPECT_EQ(lm.Left, 6);
}

// A page whose edit was refused is checked again at the next store, not let through as
// unedited.
TEST_F(ItemPageTest, ARefusedEditIsCheckedAgain) {
  ItemSetting& wm = SelectAuto(ItemId::WM);
  wm.SourceNumber = static_cast<int32_t>(ItemSource::Input);
  Open(kWifiMacPageFamily);
  // Clicking Auto over an Input item counts as an edit. The boxes still hold "stored", so each
  // store refuses and shows one error.
  Control<QRadioButton>(kWifiMacPageFamily.AutoId)->setChecked(true);

  EXPECT_FALSE(page->StoreItemSetting());
  EXPECT_FALSE(page->StoreItemSetting());
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(wm.Left, 7);

  // The range 0x55..0x64, that is 85..100, holds 16 values, and now passes.
  TypeRange("001122334455", "001122334455", "001122334464");
  EXPECT_TRUE(page->StoreItemSetting());
  EXPECT_EQ(wm.Left, 16);
}

TEST_F(ItemPageTest, SelectClickTogglesTheItemAndShowsItsStoredTextsAgain) {
  ItemSetting& bm = SelectAuto(ItemId::BM);
  bm.End = u"0011223344FF";
  Open(kBtMacPageFamily);
  RangeBox(Box::End)->setText("typed");

  // The click writes Selected at once and refills the boxes from the item, which drops the typed
  // End; the range boxes are disabled while the item is unselected.
  Control<QCheckBox>(kBtMacPageFamily.SelectId)->click();
  EXPECT_EQ(bm.Selected, 0);
  EXPECT_EQ(RangeBox(Box::End)->text(), "0011223344FF");
  EXPECT_FALSE(RangeBox(Box::Start)->isEnabled());

  Control<QCheckBox>(kBtMacPageFamily.SelectId)->click();
  EXPECT_EQ(bm.Selected, 1);
  EXPECT_TRUE(RangeBox(Box::Start)->isEnabled());
}

TEST_F(ItemPageTest, SourceClicksChangeTheItemAtOnceAndEnableTheRangeOnlyWhenSelected) {
  ItemSetting& ds = settings.DS;
  ds.Selected = 1;
  Open(kSnPageFamily);
  // These are the serial page's six boxes that the source and the selection enable together.
  const std::vector<QLineEdit*> rangeBoxes{Control(1021), Control(1023), Control(1025),
                                           Control(1028), Control(1030), Control(1032)};
  auto rangeEnabled = [&](bool enabled) {
    for (QLineEdit* box : rangeBoxes) EXPECT_EQ(box->isEnabled(), enabled) << box->objectName().toStdString();
  };
  rangeEnabled(false);

  Control<QRadioButton>(kSnPageFamily.AutoId)->click();
  EXPECT_EQ(ds.SourceNumber, static_cast<int32_t>(ItemSource::Auto));
  rangeEnabled(true);

  Control<QRadioButton>(kSnPageFamily.InputId)->click();
  EXPECT_EQ(ds.SourceNumber, static_cast<int32_t>(ItemSource::Input));
  rangeEnabled(false);

  // Selected is changed on the item only, with the checkbox still checked; enabling follows the
  // item, so the boxes stay disabled.
  ds.Selected = 0;
  Control<QRadioButton>(kSnPageFamily.AutoId)->click();
  EXPECT_EQ(ds.SourceNumber, static_cast<int32_t>(ItemSource::Auto));
  rangeEnabled(false);
}

struct SourceCase {
  const ItemPageFamily* family;
  // This is the source number stored in the item before the page opens.
  int32_t ai;
  int checkedId;  // 0: no source button checked
};

void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.family->Template << " AI " << c.ai; }

class ItemPageSourceTest : public ItemPageTest, public ::testing::WithParamInterface<SourceCase> {};

// The File source has no working controls, and a source no page knows checks nothing,
// except on the serial page, which shows it as File.
TEST_P(ItemPageSourceTest, ShowsTheSourceWithTheFileControlsHidden) {
  const SourceCase& c = GetParam();
  ItemSetting& item = settings.Item(c.family->Item);
  item.Selected = 1;
  item.SourceNumber = c.ai;
  Open(*c.family);

  for (int id : {c.family->InputId, c.family->AutoId, c.family->FileId})
    EXPECT_EQ(Control<QRadioButton>(id)->isChecked(), id == c.checkedId) << id;
  for (int id : {c.family->FileId, c.family->FilePath.LabelId, c.family->FilePath.BoxId, c.family->BrowseId})
    EXPECT_FALSE(Control<QWidget>(id)->isVisible()) << id;
}

// Each source number checks the button given by its id, or none where the id is 0. Source 3 checks
// 1092 on the serial page but nothing on the LAN and IMEI pages, and the File controls stay hidden
// in every case.
INSTANTIATE_TEST_SUITE_P(Pages, ItemPageSourceTest,
                         ::testing::Values(SourceCase{&kSnPageFamily, 0, 1017}, SourceCase{&kSnPageFamily, 2, 1092},
                                           SourceCase{&kSnPageFamily, 3, 1092}, SourceCase{&kLanMacPageFamily, 1, 1056},
                                           SourceCase{&kLanMacPageFamily, 2, 1057},
                                           SourceCase{&kLanMacPageFamily, 3, 0}, SourceCase{&kImeiPageFamily, 3, 0}));

TEST_F(ItemPageTest, FilePathBoxHoldsTheItemsFileName) {
  settings.IM.FileName = u"imei.txt";
  Open(kImeiPageFamily);
  // The path box is filled from FileName even though its row is hidden.
  EXPECT_EQ(Control(kImeiPageFamily.FilePath.BoxId)->text(), "imei.txt");
}

TEST_F(ItemPageTest, RangeCountShowsWhatTheRangeGivesAndZeroForARangeTheStoreRefuses) {
  Open(kWifiMacPageFamily);
  QLineEdit* count = Control(kWifiMacPageFamily.Count.BoxId);
  // The count runs from Current to End inclusive, so the empty Start does not matter. An End equal
  // to Current gives 1, 0x4555 - 0x4455 + 1 gives 257, and an End below Current or too short gives
  // 0.
  const struct {
    const char* end;
    const char* shown;
  } cases[] = {{"0011223344FF", "171"}, {"001122334455", "1"},   {"001122334454", "0"},
               {"001122334452", "0"},   {"001122334555", "257"}, {"001122335", "0"}};
  for (const auto& c : cases) {
    TypeRange("", "001122334455", c.end);
    page->ShowRangeCount();
    EXPECT_EQ(count->text(), c.shown) << c.end;
  }
}

}  // namespace

namespace {

// A line range that has handed out 16 values, 3 of which came back: 243 left, while its
// next value and its end alone would make 240.
record::PoolRange WifiLineRange() {
  record::PoolRange range;
  range.Item = ItemId::WM;
  range.Start = "001122330000";
  range.End = "0011223300FF";
  range.Next = "001122330010";
  range.Size = 256;
  range.Taken = 16;
  // Returned values count as available again: 256 - 16 + 3 = 243, against the 240 from 0x10 to
  // 0xFF.
  range.Returned = 3;
  return range;
}

// Read-only means the flag plus a base painted in the window colour, so the box looks unlike an
// editable one.
bool LooksReadOnly(QLineEdit* box) {
  return box->isReadOnly() && box->palette().color(QPalette::Base) == box->palette().color(QPalette::Window);
}

TEST_F(ItemPageTest, WithSharedRangesShowsTheLinesRangeReadOnlyAndNeverStoresOne) {
  ItemSetting& item = SelectAuto(ItemId::WM);  // a stored range no page check would pass
  Open(kWifiMacPageFamily, LinePool{{WifiLineRange()}, ""});
  const ItemPageFamily& family = page->Family();
  const std::pair<int, const char*> shown[] = {{family.Start.BoxId, "001122330000"},
                                               {family.Current.BoxId, "001122330010"},
                                               {family.End.BoxId, "0011223300FF"},
                                               {family.Count.BoxId, "243"}};
  // Every row, the count included, shows the pool's values, read-only but still enabled.
  for (const auto& [id, text] : shown) {
    EXPECT_EQ(Control(id)->text(), text) << id;
    EXPECT_TRUE(LooksReadOnly(Control(id))) << id;
    EXPECT_TRUE(Control(id)->isEnabled()) << id;
  }
  EXPECT_EQ(Notes(), QStringList{"the line's range"});

  // Entering the count box or Apply recounts a station's range, never the pool's.
  page->ShowRangeCount();
  // The pool's count of 243 stays, where a recount of the station's range would show another
  // number.
  EXPECT_EQ(Control(family.Count.BoxId)->text(), "243");

  // Selection and source are still the page's; the range stays the station's own as stored.
  Control<QRadioButton>(family.InputId)->click();
  // The source click still disables the range boxes, as it does without a pool.
  EXPECT_EQ(item.Source(), ItemSource::Input);
  EXPECT_FALSE(Control(family.Start.BoxId)->isEnabled());
  Control<QRadioButton>(family.AutoId)->click();
  Control<QCheckBox>(family.SelectId)->click();
  EXPECT_EQ(item.Selected, 0);
  Control<QCheckBox>(family.SelectId)->click();
  // Toggling the selection off and on refills the boxes from the pool, not from the item's stored
  // range.
  EXPECT_EQ(Control(family.Current.BoxId)->text(), "001122330010");
  // The store writes selection and source only; the planted range and its count of 7 remain.
  EXPECT_TRUE(page->StoreItemSetting());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(item.Source(), ItemSource::Auto);
  EXPECT_EQ(item.Selected, 1);
  EXPECT_EQ(item.Start, u"stored");
  EXPECT_EQ(item.Current, u"stored");
  EXPECT_EQ(item.End, u"stored");
  EXPECT_EQ(item.Left, 7);
}

// The serial number's page with a pool that holds no range for it, or cannot be read: the
// boxes stay empty and read-only, the affixes too, and the page says why.
TEST_F(ItemPageTest, WithSharedRangesAPoolWithoutTheItemsRangeShowsEmptyBoxesAndWhy) {
  struct Case {
    LinePool Pool;
    const char* Note;
  };
  // There are two ways to have no range here: a pool holding only Wi-Fi's range, and a pool that
  // could not be read, whose error text fills the %s of IDS_MODE_POOL_UNREAD.
  const Case cases[] = {
      {LinePool{{WifiLineRange()}, ""}, "no line range"},
      {LinePool{{}, "server at db1 cannot be reached"}, "pool unread: server at db1 cannot be reached"},
  };
  for (const Case& c : cases) {
    ItemSetting& item = SelectAuto(ItemId::DS);
    item.Prefix = u"SN";
    Open(kSnPageFamily, c.Pool);
    const ItemPageFamily& family = page->Family();
    // The count box is empty too, not 0.
    for (const PageRow& row : {family.Start, family.Current, family.End, family.Count}) {
      EXPECT_TRUE(Control(row.BoxId)->text().isEmpty()) << row.Caption;
      EXPECT_TRUE(LooksReadOnly(Control(row.BoxId))) << row.Caption;
    }
    EXPECT_EQ(Control(family.Prefix.BoxId)->text(), "SN");
    EXPECT_TRUE(LooksReadOnly(Control(family.Prefix.BoxId)));
    EXPECT_TRUE(LooksReadOnly(Control(family.Suffix.BoxId)));
    EXPECT_EQ(Notes(), QStringList{c.Note});
    // The store passes and keeps the planted range, as it does on any page opened with a pool.
    EXPECT_TRUE(page->StoreItemSetting());
    EXPECT_EQ(item.Start, u"stored");
    EXPECT_EQ(item.Left, 7);
  }
  EXPECT_TRUE(errors.empty());
}

// Without a pool the range boxes are editable, show the item's stored texts and carry no note.
TEST_F(ItemPageTest, WithoutSharedRangesTheRangeBoxesAreTypedInAndNoNoteShows) {
  SelectAuto(ItemId::WM);
  Open(kWifiMacPageFamily);
  EXPECT_FALSE(RangeBox(Box::Start)->isReadOnly());
  EXPECT_EQ(RangeBox(Box::Start)->text(), "stored");
  EXPECT_TRUE(Notes().isEmpty());
}

}  // namespace
