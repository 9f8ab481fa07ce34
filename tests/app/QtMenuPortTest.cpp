/*
 * Checks the menu port over a real QMenuBar. Items are the actions of a menu, and command ids come
 * from each action's data. Submenus get their own ports, and these can rename both titles and
 * items.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/QtMenuPort.h"

namespace {

// Setting | Mode, separator, Read ; Help | Language > Chinese
class QtMenuPortTest : public ::testing::Test {
 protected:
  // The bar holds two menus. Setting has three items, with the separator in the middle, and Help's
  // only item is the Language submenu.
  QtMenuPortTest() {
    setting = bar.addMenu("Setting");
    setting->addAction("Mode")->setData(32775);
    setting->addSeparator();
    setting->addAction("Read")->setData(32776);
    QMenu* help = bar.addMenu("Help");
    language = help->addMenu("Language");
    language->addAction("Chinese")->setData(32778);
  }

  QMenuBar bar;
  QMenu* setting = nullptr;
  QMenu* language = nullptr;
  CQtMenuPort port{&bar};
};

TEST_F(QtMenuPortTest, ItemsAreTheActionsWithTheirCommandIds) {
  ASSERT_EQ(port.ItemCount(), 2);
  // A top-level menu title has no command id and reports -1, while the separator at 388 reports 0.
  EXPECT_EQ(port.CommandId(0), -1);
  MenuPort* settingPort = port.Submenu(0);
  ASSERT_NE(settingPort, nullptr);
  ASSERT_EQ(settingPort->ItemCount(), 3);
  EXPECT_EQ(settingPort->CommandId(0), 32775);
  EXPECT_EQ(settingPort->CommandId(1), 0);
  EXPECT_EQ(settingPort->CommandId(2), 32776);
  EXPECT_EQ(settingPort->Submenu(0), nullptr);
  // Asking for the same submenu twice must give back the same pointer, not a new port.
  EXPECT_EQ(port.Submenu(0), settingPort) << "a submenu keeps one port";
}

TEST_F(QtMenuPortTest, PositionsOutsideTheMenuAreNoItems) {
  // Positions outside the menu report 0, as a separator does, and have no submenu; SetItemText on
  // one must change nothing.
  EXPECT_EQ(port.CommandId(2), 0);
  EXPECT_EQ(port.CommandId(-1), 0);
  EXPECT_EQ(port.Submenu(5), nullptr);
  port.SetItemText(7, u"ignored");
}

TEST_F(QtMenuPortTest, SetsTheTextsOfMenusAndItems) {
  port.SetItemText(1, u"帮助");
  MenuPort* help = port.Submenu(1);
  ASSERT_NE(help, nullptr);
  help->SetItemText(0, u"语言");
  help->Submenu(0)->SetItemText(0, u"中文");

  EXPECT_EQ(bar.actions().at(1)->text(), "帮助");
  // Renaming the item that opens a submenu changes that submenu's title.
  EXPECT_EQ(language->title(), "语言");
  EXPECT_EQ(language->actions().at(0)->text(), "中文");
  EXPECT_EQ(setting->title(), "Setting");
}

}  // namespace
