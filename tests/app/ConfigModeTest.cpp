/*
 * Drives the mode dialog through its real widgets. Each test loads a copy of the repository's
 * config.ini and a small language file from a temporary directory, opens a CConfigMode over them,
 * types into page controls found by id and presses the dialog's buttons. Error boxes go into
 * errors instead of being shown, so a refusal is read back as text built from the %s templates in
 * kMessages, filled with the page's tab caption. Results are read from the CIniSettingBase the
 * dialog was given, and config.ini is reread from disk to show what was saved. The live tests
 * advance an item behind the open dialog, and the layout tests load the built language files
 * instead.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/DialogControl.h"
#include "app/mode/ConfigMode.h"
#include "items/ItemAdvance.h"
#include "settings/IniLocalLan.h"
#include "settings/IniSettingBase.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

namespace {

// These are the error templates the pages fill with their tab caption, so each expected message
// below names the page that refused, such as "end of BT MAC"; WriteLanguage appends window
// sections after the final newline.
constexpr const char* kMessages =
    "[LANG]\n"
    "IDS_ERROR_CAPTION=Error\n"
    "IDS_ERROR_SS_SEGMENT_START=start of %s\n"
    "IDS_ERROR_SS_SEGMENT_CURRENT=current of %s\n"
    "IDS_ERROR_SS_SEGMENT_END=end of %s\n"
    "IDS_ERROR_MAC_SEGMENT=order of %s\n";

class ConfigModeTest : public ::testing::Test {
 protected:
  // Every test starts from the repository's config.ini copied into its own temporary directory, so
  // stores made through the dialog change only the loaded settings and this copy; the ASSERT stops
  // the test if loading fails.
  void SetUp() override {
    WriteLanguage("");
    dir.Write("config.ini", ReadFile(testpaths::SourceDir() + "/config/config.ini"));
    ASSERT_TRUE(settings.Load(dir.WidePath() + u"config.ini"));
  }

  // Returns the whole file, read in 4096-byte chunks, or an empty string when the file cannot be
  // opened.
  static std::string ReadFile(const std::string& path) {
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
      char buffer[4096];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
      std::fclose(file);
    }
    return bytes;
  }

  // Rewrites lang.ini as the fixed messages followed by windowSections and reloads it; the
  // sections begin on a fresh line because kMessages ends in a newline.
  void WriteLanguage(const std::string& windowSections) {
    dir.Write("lang.ini", kMessages + windowSections);
    ASSERT_TRUE(lang.Load(dir.WidePath() + u"lang.ini"));
    lang.GetLocalString(u"LANG:IDS_TEXT_APPNAME");  // as the start-up does: plain keys read LANG
  }

  // Replaces any open dialog with a new one over the fixture's settings and language, optionally
  // with a line pool of shared ranges; errors are recorded rather than shown, and the events are
  // run once so the shown dialog is laid out before controls are looked up.
  CConfigMode& Open(std::optional<LinePool> pool = std::nullopt) {
    dialog = std::make_unique<CConfigMode>(settings, lang, std::move(pool));
    dialog->SetErrorBox([this](QWidget*, const QString&, const QString& text) { errors.push_back(text); });
    dialog->show();
    QApplication::processEvents();
    return *dialog;
  }

  // Looks a control up by id on one page only, so an id used on several pages resolves to that
  // tab's widget; a missing control fails the test and yields null.
  template <typename Widget = QLineEdit>
  Widget* Control(int tab, int id) {
    auto* widget = FindControlAs<Widget>(&dialog->Page(tab), id);
    EXPECT_NE(widget, nullptr) << "control " << id;
    return widget;
  }
  // Clicks a dialog button by id; the capture test records 1014 as OK, 1015 as Cancel and 3 as
  // APPLY.
  void Press(int id) { FindControlAs<QPushButton>(dialog.get(), id)->click(); }

  // Makes an item selected with the Auto source and types a range on its page.
  void TypeAuto(int tab, const QString& start, const QString& current, const QString& end) {
    // The ids come from the page's own family, so the same call fills any of the five pages.
    const ItemPageFamily& family = dialog->Page(tab).Family();
    Control<QCheckBox>(tab, family.SelectId)->setChecked(true);
    Control<QRadioButton>(tab, family.AutoId)->setChecked(true);
    Control(tab, family.Start.BoxId)->setText(start);
    Control(tab, family.Current.BoxId)->setText(current);
    Control(tab, family.End.BoxId)->setText(end);
  }
  // Each page accepts its range here, and counted from Current to End they give 10, 171, 16, 2 and
  // 10, the counts APPLY shows; for example Wi-Fi runs from 0x55 to 0xFF in its last octet, 255 -
  // 85 + 1 = 171.
  void TypeValidRanges() {
    TypeAuto(kSn, "1000", "1000", "1009");
    TypeAuto(kWifi, "001122334455", "001122334455", "0011223344FF");
    TypeAuto(kLan, "021122334400", "021122334400", "02112233440F");
    TypeAuto(kBt, "041122334400", "041122334401", "041122334402");
    TypeAuto(kImei, "49015420323751", "49015420323751", "49015420323760");
  }

  // These are tab indices in the dialog's order, matching the captions checked in the first test.
  static constexpr int kSn = 0, kWifi = 1, kLan = 2, kBt = 3, kImei = 4;

  TempDir dir;
  CIniSettingBase settings;
  CIniLocalLan lang;
  std::unique_ptr<CConfigMode> dialog;
  std::vector<QString> errors;
};

// Tab widget 1013 holds the five pages in this order, each page being the widget of its own tab,
// and OK (1014) is the default button.
TEST_F(ConfigModeTest, HoldsTheFivePagesUnderFixedTabCaptions) {
  Open();
  auto* tabs = FindControlAs<QTabWidget>(dialog.get(), 1013);
  ASSERT_NE(tabs, nullptr);
  const QStringList captions{"SN", "WIFI MAC", "LAN MAC", "BT MAC", "IMEI"};
  const ItemId items[] = {ItemId::DS, ItemId::WM, ItemId::LM, ItemId::BM, ItemId::IM};
  ASSERT_EQ(tabs->count(), 5);
  for (int tab = 0; tab < 5; ++tab) {
    EXPECT_EQ(tabs->tabText(tab), captions[tab]);
    EXPECT_EQ(dialog->Page(tab).Item(), items[tab]);
    EXPECT_EQ(tabs->widget(tab), &dialog->Page(tab));
  }
  for (int id : {1014, 1015, 3}) EXPECT_NE(FindControlAs<QPushButton>(dialog.get(), id), nullptr) << id;
  EXPECT_TRUE(FindControlAs<QPushButton>(dialog.get(), 1014)->isDefault());
}

TEST_F(ConfigModeTest, TranslatesItselfBeforeItsPagesSoEachPageReadsItsOwnSection) {
  // DIALOG_130 also holds a BUTTON_1016, yet the page's checkbox 1016 shows the text from the
  // page's own section, so a page's section wins over its dialog's; the tab captions stay fixed
  // whatever the file holds.
  WriteLanguage(
      "[DIALOG_130]\nDIALOG_TITLE=Modus\nBUTTON_1014=Okay\nBUTTON_1016=from the dialog\n"
      "[DIALOG_131]\nBUTTON_1016=Choose\n");
  Open();
  EXPECT_EQ(dialog->windowTitle(), "Modus");
  EXPECT_EQ(FindControlAs<QPushButton>(dialog.get(), 1014)->text(), "Okay");
  EXPECT_EQ(Control<QCheckBox>(kSn, 1016)->text(), "Choose");
  auto* tabs = FindControlAs<QTabWidget>(dialog.get(), 1013);
  EXPECT_EQ(tabs->tabText(0), "SN");
}

TEST_F(ConfigModeTest, SwitchingTabsKeepsTypedTexts) {
  Open();
  QLineEdit* end = Control(kSn, kSnPageFamily.End.BoxId);
  end->setText("typed");
  // The pages live on while hidden, so the box typed into before the switch still holds its text
  // after switching back.
  dialog->SetCurrentTab(kBt);
  EXPECT_FALSE(dialog->Page(kSn).isVisible());
  EXPECT_TRUE(dialog->Page(kBt).isVisible());
  dialog->SetCurrentTab(kSn);
  EXPECT_EQ(end->text(), "typed");
}

// Stores run serial number, Wi-Fi, BT, LAN, IMEI, whatever the tab order, and stop at
// the first page that refuses; earlier pages keep what they stored.
TEST_F(ConfigModeTest, OkStoresInHandlingOrderAndStopsAtTheFirstRefusal) {
  Open();
  TypeValidRanges();
  // LAN is wrong in every box and BT only in its End; the single error names BT, so LAN was never
  // reached.
  TypeAuto(kLan, "bad", "bad", "bad");
  TypeAuto(kBt, "041122334400", "041122334400", "bad");

  Press(1014);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "end of BT MAC");
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  // Pages handled before BT keep what they stored: SN's End and Wi-Fi's count of 171.
  EXPECT_EQ(settings.DS.End, u"1009");
  EXPECT_EQ(settings.WM.Left, 171);
  EXPECT_EQ(settings.BM.Selected, 1);  // selection is stored before the range is checked
  EXPECT_EQ(settings.LM.Selected, 0);
  EXPECT_EQ(settings.IM.Selected, 0);

  // With BT fixed, the next press stores BT's three values and then stops at LAN, still leaving
  // IMEI unstored.
  TypeAuto(kBt, "041122334400", "041122334400", "041122334402");
  errors.clear();
  Press(1014);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "start of LAN MAC");
  EXPECT_EQ(settings.BM.Left, 3);
  EXPECT_EQ(settings.IM.Selected, 0);
}

TEST_F(ConfigModeTest, OkWithEveryPageValidClosesWithoutSaving) {
  const std::string before = dir.Read("config.ini");
  Open();
  TypeValidRanges();
  Press(1014);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(settings.DS.Left, 10);
  EXPECT_EQ(settings.LM.Left, 16);
  EXPECT_EQ(settings.IM.Left, 10);
  EXPECT_EQ(dir.Read("config.ini"), before);
}

TEST_F(ConfigModeTest, ApplyStoresAndRefreshesEveryCountButSavesNothing) {
  const std::string before = dir.Read("config.ini");
  Open();
  TypeValidRanges();
  // Every count box is overwritten first, which shows that APPLY rewrites them from the stored
  // counts.
  for (int tab = 0; tab < 5; ++tab) Control(tab, dialog->Page(tab).Family().Count.BoxId)->setText("stale");

  Press(3);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  // BT shows 2, not 3, because its count runs from Current 041122334401 to End 041122334402.
  const char* counts[] = {"10", "171", "16", "2", "10"};
  for (int tab = 0; tab < 5; ++tab)
    EXPECT_EQ(Control(tab, dialog->Page(tab).Family().Count.BoxId)->text(), counts[tab]) << tab;
  EXPECT_EQ(settings.BM.Left, 2);
  EXPECT_EQ(dir.Read("config.ini"), before);
}

TEST_F(ConfigModeTest, ApplyRefusedLeavesTheCountsAlone) {
  Open();
  TypeValidRanges();
  // A three-digit IMEI is refused at its start. APPLY stops there, so not even the SN count is
  // refreshed, although SN is handled and stored before IMEI.
  TypeAuto(kImei, "123", "123", "123");
  QLineEdit* snCount = Control(kSn, kSnPageFamily.Count.BoxId);
  snCount->setText("stale");
  Press(3);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "start of IMEI");
  EXPECT_EQ(snCount->text(), "stale");
}

TEST_F(ConfigModeTest, CancelKeepsClickedSelectionAndSource) {
  Open();
  // Clicks on a page's select box and source buttons reach the item at once, so Cancel keeps them;
  // the typed End is dropped and the stored End stays empty as loaded.
  Control<QCheckBox>(kWifi, kWifiMacPageFamily.SelectId)->click();
  Control<QRadioButton>(kLan, kLanMacPageFamily.AutoId)->click();
  Control(kWifi, kWifiMacPageFamily.End.BoxId)->setText("0011223344FF");
  Press(1015);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(settings.WM.Selected, 1);
  EXPECT_EQ(settings.LM.SourceNumber, static_cast<int32_t>(ItemSource::Auto));
  EXPECT_EQ(settings.WM.End, u"");
}

// One item's Auto range as a station holds it, the Current a job's advance moves it to,
// and the End an operator may type instead.
struct LiveRange {
  // This is the index of the item's page in the dialog.
  int Tab;
  ItemId Id;
  const char16_t *Start, *Current, *End;
  int32_t Count;
  // This is the Current after one advance from Current.
  const char16_t* Advanced;
  const char16_t* TypedEnd;
  int32_t TypedEndCount;  // values from Advanced to TypedEnd
};

// Each count follows from the texts. Wi-Fi 0x55..0xFF gives 171, and its TypedEnd counted from the
// advanced 0x56 to 0x5F gives 95 - 86 + 1 = 10. The serial number counts only the digits after its
// SN prefix, so 1001..1019 gives 19.
const LiveRange kLiveRanges[] = {
    {0, ItemId::DS, u"SN00001000", u"SN00001000", u"SN00001009", 10, u"SN00001001", u"SN00001019", 19},
    {1, ItemId::WM, u"001122334455", u"001122334455", u"0011223344FF", 171, u"001122334456", u"00112233445F", 10},
    {2, ItemId::LM, u"021122334400", u"021122334400", u"02112233440F", 16, u"021122334401", u"021122334409", 9},
    {3, ItemId::BM, u"041122334400", u"041122334400", u"041122334402", 3, u"041122334401", u"041122334410", 16},
    {4, ItemId::IM, u"49015420323751", u"49015420323751", u"49015420323760", 10, u"49015420323752", u"49015420323770",
     19},
};

class ConfigModeLiveTest : public ConfigModeTest {
 protected:
  // Puts a selected Auto range into the settings before the dialog opens, so the page shows it.
  // Left and CountWhenStored both start at Count, and the serial item gets the SN prefix its texts
  // carry.
  void HoldRange(const LiveRange& range) {
    ItemSetting& item = settings.Item(range.Id);
    item.Selected = 1;
    item.SourceNumber = static_cast<int32_t>(ItemSource::Auto);
    if (range.Id == ItemId::DS) {
      item.Prefix = u"SN";
      item.Suffix = u"";
    }
    item.Start = range.Start;
    item.Current = range.Current;
    item.End = range.End;
    item.Left = item.CountWhenStored = range.Count;
  }
  // What a write job does after a device that passed, behind the open dialog.
  void AdvanceAsAJob(ItemId id) {
    // The settings guard is held around the advance, as a job holds it.
    auto guard = settings.Guard();
    AdvanceItem(id, settings.Item(id));
  }
  QLineEdit* RangeBox(const LiveRange& range, const PageRow& row) { return Control(range.Tab, row.BoxId); }
};

// A device finished while the dialog was open: OK and APPLY keep its advance unless the
// operator typed over the very box, and what was typed is stored with a count that
// follows from it.
TEST_F(ConfigModeLiveTest, StoresOnlyWhatWasTypedOverALiveAdvance) {
  // Each range is tried with OK and with APPLY, each with nothing typed, a typed End or a typed
  // Current; HoldRange resets the item and a new dialog is opened every round.
  enum class Typed { Nothing, End, Current };
  for (const LiveRange& range : kLiveRanges) {
    for (const int button : {1014, 3}) {
      for (const Typed typed : {Typed::Nothing, Typed::End, Typed::Current}) {
        SCOPED_TRACE(testing::Message() << "tab " << range.Tab << " button " << button << " typed "
                                        << static_cast<int>(typed));
        HoldRange(range);
        Open();
        const ItemPageFamily& family = dialog->Page(range.Tab).Family();
        // The advance comes after Open, so the page still shows the Current from before the
        // advance.
        AdvanceAsAJob(range.Id);
        if (typed == Typed::End) RangeBox(range, family.End)->setText(QString::fromStdU16String(range.TypedEnd));
        // Typing the End into Current leaves a range of exactly one value.
        if (typed == Typed::Current) RangeBox(range, family.Current)->setText(QString::fromStdU16String(range.End));

        Press(button);

        EXPECT_TRUE(errors.empty());
        const ItemSetting& item = settings.Item(range.Id);
        EXPECT_EQ(item.Start, range.Start);
        switch (typed) {
          case Typed::Nothing:
            EXPECT_EQ(item.Current, range.Advanced);
            EXPECT_EQ(item.End, range.End);
            // Untouched boxes let the advance stand: one value is used, so Left is one below
            // Count.
            EXPECT_EQ(item.Left, range.Count - 1);
            break;
          case Typed::End:
            EXPECT_EQ(item.Current, range.Advanced);
            EXPECT_EQ(item.End, range.TypedEnd);
            // The typed End is counted from the advanced Current, not from the older Current the
            // page shows.
            EXPECT_EQ(item.Left, range.TypedEndCount);
            EXPECT_EQ(item.CountWhenStored, range.TypedEndCount);
            break;
          case Typed::Current:
            EXPECT_EQ(item.Current, range.End);
            EXPECT_EQ(item.End, range.End);
            EXPECT_EQ(item.Left, 1);
            break;
        }
        dialog.reset();
      }
    }
  }
}

// What APPLY stored is what the page shows from then on: a later advance survives OK.
TEST_F(ConfigModeLiveTest, AfterApplyOnlyNewEditsAreStored) {
  // For Wi-Fi, APPLY stores a typed End, then an advance moves Current to 001122334456, and OK
  // must not write the page's older Current back; 0x56..0x5F leaves 10.
  const LiveRange& range = kLiveRanges[1];
  HoldRange(range);
  Open();
  RangeBox(range, kWifiMacPageFamily.End)->setText(QString::fromStdU16String(range.TypedEnd));
  Press(3);
  ASSERT_EQ(settings.WM.End, range.TypedEnd);
  AdvanceAsAJob(ItemId::WM);
  Press(1014);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(settings.WM.Current, range.Advanced);
  EXPECT_EQ(settings.WM.End, range.TypedEnd);
  EXPECT_EQ(settings.WM.Left, range.TypedEndCount);
}

// With Debug set, opening the dialog records the texts of the dialog and of each page
// into the language file, each window in its own section.
TEST_F(ConfigModeTest, CaptureModeRecordsEveryWindowIntoTheLanguageFile) {
  settings.Debug = true;
  Open();

  CIniLocalLan recorded;
  ASSERT_TRUE(recorded.Load(dir.WidePath() + u"lang.ini"));
  const std::vector<std::pair<std::u16string, std::u16string>> expected{
      {u"DIALOG_130:DIALOG_TITLE", u"Mode"},     {u"DIALOG_130:BUTTON_1014", u"OK"},
      {u"DIALOG_130:BUTTON_1015", u"Cancel"},    {u"DIALOG_130:BUTTON_3", u"APPLY"},
      {u"DIALOG_131:BUTTON_1016", u"select"},    {u"DIALOG_131:LABEL_1020", u"SNPrefix:"},
      {u"DIALOG_131:LABEL_1031", u"count:"},     {u"DIALOG_132:BUTTON_1038", u"Auto"},
      {u"DIALOG_133:LABEL_1070", u"File Path:"}, {u"DIALOG_134:LABEL_1064", u"Current:"},
      {u"DIALOG_135:BUTTON_1098", u"Config"},    {u"DIALOG_135:BUTTON_1112", u"..."},
      {u"LANG:IDS_ERROR_CAPTION", u"Error"},
  };
  for (const auto& [key, text] : expected)
    EXPECT_EQ(recorded.GetValue(key), text) << QString::fromStdU16String(key).toStdString();
  // The page's checkbox 1016 is recorded only under its page's section, never under the dialog's.
  EXPECT_EQ(recorded.GetValue(u"DIALOG_130:BUTTON_1016"), u"");
}

// The parameter is a language file name under the build's lang directory.
class ConfigModeLayoutTest : public ConfigModeTest, public ::testing::WithParamInterface<const char*> {};

// In either shipped language every page fits its tab and every visible text fits its
// control.
TEST_P(ConfigModeLayoutTest, NothingIsClipped) {
  const std::string path = testpaths::BinDir() + "/lang/" + GetParam();
  ASSERT_TRUE(lang.Load(QString::fromStdString(path).toStdU16String()));
  lang.GetLocalString(u"LANG:IDS_TEXT_APPNAME");
  Open();
  for (int id : {1014, 1015, 3}) {
    auto* button = FindControlAs<QPushButton>(dialog.get(), id);
    EXPECT_FALSE(button->text().isEmpty()) << id;
    // A button narrower than its size hint would cut off its caption.
    EXPECT_GE(button->width(), button->sizeHint().width()) << id;
    EXPECT_TRUE(dialog->rect().contains(button->geometry())) << id;
  }
  for (int tab = 0; tab < 5; ++tab) {
    // Each tab is made current and the events are run, so the page is shown and laid out before it
    // is measured.
    dialog->SetCurrentTab(tab);
    QApplication::processEvents();
    CItemPage& page = dialog->Page(tab);
    EXPECT_GE(page.width(), page.minimumWidth()) << tab;
    EXPECT_GE(page.height(), page.minimumHeight()) << tab;
    for (QWidget* control : page.findChildren<QWidget*>()) {
      // Widgets that are no control of the template have id 0 and are skipped, as are hidden ones.
      if (!control->isVisible() || ControlId(control) == 0) continue;
      const std::string id = control->objectName().toStdString();
      EXPECT_TRUE(page.rect().contains(control->geometry())) << tab << " " << id;
      // Width against size hint is checked only for labels and buttons, whose whole text must
      // show.
      if (qobject_cast<QLabel*>(control) || qobject_cast<QAbstractButton*>(control)) {
        EXPECT_GE(control->width(), control->sizeHint().width()) << tab << " " << id;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ShippedLanguages, ConfigModeLayoutTest, ::testing::Values("English.ini", "Chinese.ini"));

}  // namespace

namespace {

// Every page shows the line's range of its own item; OK stores the pages' selections and
// sources and leaves the station's ranges as they were.
TEST_F(ConfigModeTest, WithSharedRangesEveryPageShowsItsItemsLineRangeAndOkKeepsTheStationsRanges) {
  // The IMEI line range has handed out 4 of its 10 values, so its page shows Next 49015420323755
  // and a count of 6; the LAN range is untouched and its Next is its Start.
  record::PoolRange imei;
  imei.Item = ItemId::IM;
  imei.Start = "49015420323751";
  imei.End = "49015420323760";
  imei.Next = "49015420323755";
  imei.Size = 10;
  imei.Taken = 4;
  record::PoolRange lan = imei;
  lan.Item = ItemId::LM;
  lan.Start = lan.Next = "021122334400";
  lan.End = "02112233440F";
  lan.Size = 16;
  lan.Taken = 0;
  // Without the pool, OK would refuse this range once the item is selected.
  ItemSetting& imeiItem = settings.Item(ItemId::IM);
  imeiItem.Selected = 0;
  imeiItem.SourceNumber = static_cast<int32_t>(ItemSource::Auto);
  // This stored range fails every check, so OK could pass only if the IMEI range is neither
  // checked nor stored.
  imeiItem.Start = imeiItem.Current = imeiItem.End = u"bad";
  std::vector<ItemSetting> before;
  for (ItemId id : kAllItems) before.push_back(settings.Item(id));
  // The pool holds no SN, Wi-Fi or BT range, so those pages show an empty, read-only Current.
  Open(LinePool{{lan, imei}, ""});
  const std::pair<int, const char*> currents[] = {
      {kSn, ""}, {kWifi, ""}, {kLan, "021122334400"}, {kBt, ""}, {kImei, "49015420323755"}};
  for (const auto& [tab, current] : currents) {
    const ItemPageFamily& family = dialog->Page(tab).Family();
    EXPECT_EQ(Control(tab, family.Current.BoxId)->text(), current) << tab;
    EXPECT_TRUE(Control(tab, family.Current.BoxId)->isReadOnly()) << tab;
  }
  EXPECT_EQ(Control(kImei, dialog->Page(kImei).Family().Count.BoxId)->text(), "6");
  // Selecting IMEI still reaches the item, and OK passes despite the bad stored texts; the loop
  // then shows that every item's range and count stay as before.
  Control<QCheckBox>(kImei, dialog->Page(kImei).Family().SelectId)->click();
  Press(1014);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(imeiItem.Selected, 1);
  for (ItemId id : kAllItems) {
    EXPECT_EQ(settings.Item(id).Start, before[ItemIndex(id)].Start);
    EXPECT_EQ(settings.Item(id).Current, before[ItemIndex(id)].Current);
    EXPECT_EQ(settings.Item(id).Left, before[ItemIndex(id)].Left);
  }
}

}  // namespace
