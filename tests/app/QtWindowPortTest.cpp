/*
 * Checks the window port that lets the language table read and rename the controls of a Qt window.
 * Only widgets tagged with TagControl are visited, depth first in creation order, each with a
 * control kind. Through the port the table reads and sets captions, control texts and list view
 * column headers. The last two tests run the language table itself over a Mode dialog: once
 * translating it from the shipped Chinese file, and once capturing its template texts into a file.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "app/DialogControl.h"
#include "app/QtWindowPort.h"
#include "settings/IniLocalLan.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"
#include "text/TextCodec.h"

namespace {

// Builds the widget from the given arguments with the parent added last, then tags it with id. The
// parent owns the widget, so the test never deletes it.
template <typename Widget, typename... Args>
Widget* Tagged(QWidget* parent, int id, Args&&... args) {
  auto* widget = new Widget(std::forward<Args>(args)..., parent);
  TagControl(widget, id);
  return widget;
}

// A small dialog with one control of every kind, a group box holding a radio button,
// an untagged container holding a tagged label, and untagged widgets in between.
class QtWindowPortTest : public ::testing::Test {
 protected:
  // Creation order sets the visit order. The radio button comes right after its group box, and the
  // label inside the untagged container must still be found. The untagged label must be skipped.
  QtWindowPortTest() {
    window.setWindowTitle("Template caption");
    Tagged<QLabel>(&window, 1002, "SN:");
    Tagged<QLineEdit>(&window, 1006);
    group = Tagged<QGroupBox>(&window, 1003, "Config");
    Tagged<QRadioButton>(group, 1017, "Input/Scan");
    new QLabel("untagged", &window);
    auto* container = new QWidget(&window);
    Tagged<QLabel>(container, 1012, "Not Found device");
    Tagged<QPushButton>(&window, 1001, "Write");

    // One two-column model serves both views, so the tree's header texts are "Name" and "Value".
    auto* model = new QStandardItemModel(0, 2, &window);
    model->setHorizontalHeaderLabels({"Name", "Value"});
    auto* tree = Tagged<QTreeView>(&window, 1200);
    tree->setModel(model);
    auto* table = Tagged<QTableView>(&window, 1201);
    table->setModel(model);
    table->horizontalHeader()->hide();

    // A dialog owned by the window has a tagged OK button with id 1, and id 1 is absent from the
    // expected visit.
    auto* dialogOfTheWindow = new QDialog(&window);
    Tagged<QPushButton>(dialogOfTheWindow, 1, "OK");
  }

  // Every visited control: id and kind, in visit order.
  std::vector<std::pair<int, ControlKind>> Visited() {
    std::vector<std::pair<int, ControlKind>> seen;
    port.VisitControls([&](ControlPort& control) {
      seen.emplace_back(control.Id(), control.Kind());
      return true;
    });
    return seen;
  }

  // Runs an action on the control with the given id.
  void WithControl(int id, const std::function<void(ControlPort&)>& action) {
    bool found = false;
    port.VisitControls([&](ControlPort& control) {
      // Returning false once the id matches ends the visit, so only the first control with that id
      // is acted on.
      if (control.Id() != id) return true;
      action(control);
      found = true;
      return false;
    });
    // Inside a void helper this ASSERT returns only from the helper, but it still fails the test
    // when the id is missing.
    ASSERT_TRUE(found) << id;
  }

  std::u16string TextOf(int id) {
    std::u16string text;
    WithControl(id, [&](ControlPort& control) { text = control.Text(); });
    return text;
  }

  QDialog window;
  QGroupBox* group = nullptr;
  CQtWindowPort port{&window};
};

TEST_F(QtWindowPortTest, VisitsTaggedControlsDepthFirstWithTheirKinds) {
  // Labels are Static, and the group box and radio button both count as Button. The line edit and
  // the table view count as Other, while the tree view is a ListView.
  const std::vector<std::pair<int, ControlKind>> expected = {
      {1002, ControlKind::Static},   {1006, ControlKind::Other},  {1003, ControlKind::Button},
      {1017, ControlKind::Button},   {1012, ControlKind::Static}, {1001, ControlKind::Button},
      {1200, ControlKind::ListView}, {1201, ControlKind::Other},
  };
  EXPECT_EQ(Visited(), expected);
}

TEST_F(QtWindowPortTest, StopsVisitingWhenTheVisitorSaysSo) {
  std::vector<int> ids;
  port.VisitControls([&](ControlPort& control) {
    ids.push_back(control.Id());
    return control.Id() != 1017;
  });
  // The visitor answers false at 1017, so the visit ends right after the radio button.
  EXPECT_EQ(ids, (std::vector<int>{1002, 1006, 1003, 1017}));
}

TEST_F(QtWindowPortTest, CaptionIsTheWindowTitle) {
  EXPECT_EQ(port.Caption(), u"Template caption");
  port.SetCaption(u"Quendrix V1.1.6");
  EXPECT_EQ(window.windowTitle(), "Quendrix V1.1.6");
  // An empty caption clears the title instead of being ignored.
  port.SetCaption(u"");
  EXPECT_TRUE(window.windowTitle().isEmpty());
}

TEST_F(QtWindowPortTest, ReadsAndSetsTheTextOfEachClass) {
  EXPECT_EQ(TextOf(1002), u"SN:");
  EXPECT_EQ(TextOf(1003), u"Config");
  EXPECT_EQ(TextOf(1017), u"Input/Scan");
  // An empty line edit reads back as an empty text.
  EXPECT_EQ(TextOf(1006), u"");

  for (int id : {1002, 1003, 1017, 1001}) {
    // Each control gets "设置 " plus the last digit of its id, so 1003 becomes "设置 3". That digit
    // proves which control received which text; for the group box, the text is its title.
    WithControl(id,
                [](ControlPort& control) { control.SetText(u"设置 " + std::u16string(1, u'0' + control.Id() % 10)); });
  }
  EXPECT_EQ(FindControlAs<QLabel>(&window, 1002)->text(), "设置 2");
  EXPECT_EQ(group->title(), "设置 3");
  EXPECT_EQ(FindControlAs<QRadioButton>(&window, 1017)->text(), "设置 7");
  EXPECT_EQ(FindControlAs<QPushButton>(&window, 1001)->text(), "设置 1");
}

TEST_F(QtWindowPortTest, AnEmptyTextKeepsThePictureOfALabel) {
  QPixmap lamp(8, 8);
  lamp.fill(Qt::green);
  auto* picture = Tagged<QLabel>(&window, 1093);
  picture->setPixmap(lamp);
  // Setting an empty text on a label that shows a picture must leave the pixmap in place.
  WithControl(1093, [](ControlPort& control) { control.SetText(u""); });
  EXPECT_FALSE(picture->pixmap().isNull());
}

TEST_F(QtWindowPortTest, ListViewColumnsAreTheHeaderTexts) {
  WithControl(1200, [](ControlPort& control) {
    // The column count and column texts come from the model's horizontal header labels. Renaming
    // column 0 must read back at once.
    ASSERT_EQ(control.ColumnCount(), 2);
    std::u16string text;
    ASSERT_TRUE(control.ColumnText(1, text));
    EXPECT_EQ(text, u"Value");
    control.SetColumnText(0, u"名称");
    ASSERT_TRUE(control.ColumnText(0, text));
    EXPECT_EQ(text, u"名称");
  });
}

// The Mode dialog's template controls, with a tab control whose own buttons are untagged.
class ModeWindow : public QDialog {
 public:
  // The tab widget's own tab buttons are untagged, so only the tab control with id 1013 is visible
  // to the port.
  ModeWindow() {
    setWindowTitle("Mode");
    auto* tabs = Tagged<QTabWidget>(this, 1013);
    for (const char* caption : {"SN", "WIFI MAC", "LAN MAC", "BT MAC", "IMEI"}) tabs->addTab(new QWidget, caption);
    ok = Tagged<QPushButton>(this, 1014, "OK");
    cancel = Tagged<QPushButton>(this, 1015, "Cancel");
    // The dialog uses ids 1014, 1015 and 3, the same ids as the BUTTON_ keys in the captured
    // section at 611.
    apply = Tagged<QPushButton>(this, 3, "APPLY");
  }
  QPushButton* ok;
  QPushButton* cancel;
  QPushButton* apply;
};

TEST(QtWindowTranslationTest, TheShippedChineseFileTranslatesARealWindow) {
  CIniLocalLan table;
  ASSERT_TRUE(table.Load(text::FromUtf8(testpaths::BinDir() + "/lang/Chinese.ini")));
  ModeWindow mode;
  CQtWindowPort port(&mode);
  // False as the second argument translates rather than captures, and 130 is the dialog number, as
  // the DIALOG_130 section at 611 shows.
  EXPECT_TRUE(table.TranslateWindow(port, false, 130, false));
  EXPECT_EQ(mode.windowTitle(), "模式");
  EXPECT_EQ(mode.ok->text(), "确定");
  EXPECT_EQ(mode.cancel->text(), "取消");
  EXPECT_EQ(mode.apply->text(), "应用");
}

TEST(QtWindowTranslationTest, CaptureRecordsTheTemplateTextsOfARealWindow) {
  TempDir dir;
  // The file holds only a LANG section, so it has no entry for dialog 130 yet.
  dir.Write("lang.ini", "[LANG]\r\nIDS_TEXT_APPNAME=Quendrix\r\n");
  CIniLocalLan table;
  ASSERT_TRUE(table.Load(text::FromUtf8(dir.File("lang.ini"))));
  ModeWindow mode;
  CQtWindowPort port(&mode);

  EXPECT_TRUE(table.TranslateWindow(port, true, 130, false));

  // Capture writes a DIALOG_130 section ahead of LANG, with one BUTTON_<id> key per button and
  // DIALOG_TITLE last, all in CRLF lines.
  EXPECT_EQ(dir.Read("lang.ini"),
            "[DIALOG_130]\r\nBUTTON_1014=OK\r\nBUTTON_1015=Cancel\r\nBUTTON_3=APPLY\r\nDIALOG_TITLE=Mode\r\n"
            "[LANG]\r\nIDS_TEXT_APPNAME=Quendrix\r\n");
  // Capturing only records the texts and leaves the window's own texts unchanged.
  EXPECT_EQ(mode.ok->text(), "OK");
}

}  // namespace
