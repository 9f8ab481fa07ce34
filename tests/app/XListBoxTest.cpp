/*
 * Tests for CXListBox, the message list that draws each line from a text and a ground palette
 * index. The fixture holds a shown 320 by 200 list with an unsmoothed font and a black ground, and
 * its helpers grab the viewport as an image to read a row's colours or where its ink starts. The
 * tests cover colours, selection, tab stops, row height, the ground below the rows, scrolling and
 * accessible text. SmallListBox builds lists with a small capacity so that trimming, reuse of the
 * line ring and refusal can be checked, and the last test checks the style-to-palette mapping in
 * LineColours.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QScrollBar>

#include "PixelProbe.h"
#include "app/controls/LinePalette.h"
#include "app/controls/XListBox.h"
#include "port/MessageLine.h"

using pixel_probe::Colours;
using pixel_probe::ColoursIn;
using pixel_probe::InkBounds;

namespace {

// Palette indices, not colours: LINE_NORMAL maps to text 1 and ground 0, which draw as white on
// black.
constexpr int kWhite = 1;
constexpr int kBlack = 0;

// A message list that fills up at a small number of lines.
class SmallListBox : public CXListBox {
 public:
  // The capacity goes straight to CXListBox, with no parent widget.
  explicit SmallListBox(int capacity) : CXListBox(nullptr, capacity) {}
};

// Unsmoothed text, so that every pixel of a line is either its text or its ground colour.
QFont CrispFont(int pixelSize = 15) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixelSize);
  // Without antialiasing a row holds only its text and ground colours, so the colour sets compared
  // below are exact.
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

class XListBoxTest : public ::testing::Test {
 protected:
  XListBoxTest() {
    list.resize(320, 200);
    list.SetListFont(CrispFont(), true);
    list.SetBackgroundColour(Qt::black);
    // The list is shown so that viewport grabs paint real rows and the scroll bar gets a range.
    list.show();
  }

  QImage Snapshot() { return list.viewport()->grab().toImage(); }

  QRect RowRect(int row) { return list.visualRect(list.model()->index(row, 0)); }

  // The colours of a row, across the whole width of the list.
  QSet<QRgb> RowColours(int row) {
    QRect area = RowRect(row);
    area.setLeft(0);
    // The item rect may end at the text, so it is widened to the whole viewport to include the
    // ground drawn past it.
    area.setRight(list.viewport()->width() - 1);
    return ColoursIn(Snapshot(), area);
  }

  // Where the first text pixel of a row lies, looking from x rightwards.
  int InkLeftFrom(int row, int x) {
    QRect area = RowRect(row);
    area.setLeft(x);
    // The black ground passed here is the one the constructor set.
    return InkBounds(Snapshot(), area, Qt::black).left();
  }

  QString LineText(int row) { return list.model()->index(row, 0).data().toString(); }

  CXListBox list;
};

TEST_F(XListBoxTest, EachStyleDrawsItsColours) {
  struct Case {
    int32_t style;
    QColor text;
    QColor back;
  };
  // Style 7 has no colours of its own and takes the error pair, text 1 on ground 10, which draws
  // white on red.
  const Case cases[] = {
      {LINE_NORMAL, Qt::white, Qt::black},        {LINE_NOTE, Qt::white, QColor(128, 0, 128)},
      {LINE_ERROR, Qt::white, QColor(255, 0, 0)}, {LINE_WARNING, Qt::black, QColor(255, 255, 0)},
      {7, Qt::white, QColor(255, 0, 0)},
  };
  for (const Case& c : cases) {
    const auto [text, back] = LineColours(c.style);
    // AddLine returns the new row, or -1 when the line is refused.
    const int row = list.AddLine(QStringLiteral("12:00:00 000\tHello "), text, back);
    ASSERT_GE(row, 0);
    EXPECT_EQ(RowColours(row), Colours({c.text, c.back})) << "style " << c.style;
  }
}

TEST_F(XListBoxTest, TextIndexBeyondPaletteDrawsBlack) {
  // Text index 16 lies past the palette: it draws black, and the row also stores index 0 rather
  // than 16.
  const int row = list.AddLine(QStringLiteral("Done"), 16, kWhite);
  EXPECT_EQ(RowColours(row), Colours({Qt::black, Qt::white}));
  EXPECT_EQ(list.model()->index(row, 0).data(CXListBox::TextIndexRole).toInt(), kBlack);
}

TEST_F(XListBoxTest, SelectedLineShowsSelectionColoursUntilALineIsAdded) {
  CXListBox fresh;
  const QColor highlight = fresh.palette().color(QPalette::Highlight);
  const QColor highlightText = fresh.palette().color(QPalette::HighlightedText);
  // The default highlight must differ from red, or a selected row on ground 10 could not be told
  // from an unselected one.
  ASSERT_NE(highlight, QColor(Qt::red));

  list.AddLine(QStringLiteral("Failed"), kWhite, 10);
  list.AddLine(QStringLiteral("Next"), kWhite, kBlack);
  list.setCurrentIndex(list.model()->index(0, 0));
  ASSERT_TRUE(list.selectionModel()->isRowSelected(0, {}));
  EXPECT_EQ(RowColours(0), Colours({highlight, highlightText}));

  // Adding a line clears the selection, so row 0 goes back to its own white on red.
  list.AddLine(QStringLiteral("Added"), kWhite, kBlack);
  EXPECT_FALSE(list.selectionModel()->hasSelection());
  EXPECT_EQ(RowColours(0), Colours({Qt::white, Qt::red}));
}

TEST_F(XListBoxTest, TabStopsLieEveryEightCWidths) {
  const QFontMetrics metrics(list.font());
  // A stop is eight advances of 'c'. If 'c' is 7 pixels wide, stop is 56, and NextTabStop gives 56
  // for 0, 2 and 55, 112 for 56 and 168 for 117.
  const int stop = 8 * metrics.horizontalAdvance(QLatin1Char('c'));
  ASSERT_GT(stop, 0);
  EXPECT_EQ(CXListBox::NextTabStop(0, metrics), stop);
  EXPECT_EQ(CXListBox::NextTabStop(2, metrics), stop);
  EXPECT_EQ(CXListBox::NextTabStop(stop - 1, metrics), stop);
  EXPECT_EQ(CXListBox::NextTabStop(stop, metrics), 2 * stop);
  EXPECT_EQ(CXListBox::NextTabStop(2 * stop + 5, metrics), 3 * stop);

  // The text starts 2 pixels in, and a tab moves what follows it to the next stop
  // measured from the list's edge: the first one after a short text, a later one after a
  // time stamp wider than a stop.
  const int plain = list.AddLine(QStringLiteral("H"), kWhite, kBlack);
  // The text is drawn from x = 2, so what is left is the gap between the glyph's origin and its
  // first inked pixel.
  const int glyphBearing = InkLeftFrom(plain, 0) - 2;
  for (const QString& before : {QStringLiteral("a"), QStringLiteral("09:05:07 042")}) {
    const int row = list.AddLine(before + QStringLiteral("\tH"), kWhite, kBlack);
    // This is the x where the text before the tab ends. The search starts one pixel later so that
    // the earlier text's ink is skipped.
    const int beforeEnd = 2 + metrics.horizontalAdvance(before);
    EXPECT_EQ(InkLeftFrom(row, beforeEnd + 1), CXListBox::NextTabStop(beforeEnd, metrics) + glyphBearing)
        << before.toStdString();
  }
  // "a" ends before the first stop, so its tab lands on that stop itself and not on a later one.
  EXPECT_EQ(CXListBox::NextTabStop(2 + metrics.horizontalAdvance(QStringLiteral("a")), metrics), stop);
}

TEST_F(XListBoxTest, LineHeightFollowsTheFont) {
  for (const int pixelSize : {15, 30}) {
    list.SetListFont(CrispFont(pixelSize), true);
    list.AddLine(QStringLiteral("line"), kWhite, kBlack);
    const QFontMetrics metrics(CrispFont(pixelSize));
    // Rows get no extra leading: the height is exactly ascent plus descent.
    EXPECT_EQ(RowRect(0).height(), metrics.ascent() + metrics.descent()) << pixelSize;
  }
}

TEST_F(XListBoxTest, AreaBelowTheLinesHasTheBackgroundColour) {
  list.AddLine(QStringLiteral("only line"), kWhite, 3);
  const QImage image = Snapshot();
  // A 20 pixel band just under the only row shows nothing but the black ground.
  EXPECT_EQ(ColoursIn(image, QRect(0, RowRect(0).bottom() + 1, image.width(), 20)), Colours({Qt::black}));

  list.SetBackgroundColour(QColor(0, 0, 128));
  // Changing the ground repaints the empty area below the rows as well.
  EXPECT_EQ(Snapshot().pixelColor(5, image.height() - 5), QColor(0, 0, 128));
}

TEST_F(XListBoxTest, NewLineScrollsIntoViewAtTheBottom) {
  int last = -1;
  for (int i = 0; i < 100; ++i) last = list.AddLine(QStringLiteral("line %1").arg(i), kWhite, kBlack);
  ASSERT_EQ(last, 99);
  // Scrolling to the new line is completed by pending events, so they are served before the bar is
  // read.
  QCoreApplication::processEvents();
  QScrollBar* bar = list.verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_TRUE(list.viewport()->rect().contains(RowRect(last)));
}

TEST_F(XListBoxTest, RowsCarryTheirPlainTextForAssistiveTools) {
  list.AddLine(QStringLiteral("09:05:07 042\tDone "), kWhite, 6);
  // The stored text keeps a lone \r and \n, but each \r\n pair becomes a space followed by \n.
  list.AddLine(QStringLiteral("first\r\nsecond\rthird\n"), kWhite, kBlack);
  EXPECT_EQ(LineText(0), QStringLiteral("09:05:07 042\tDone "));
  EXPECT_EQ(LineText(1), QStringLiteral("first \nsecond\rthird\n"));

  // Each row is exposed to assistive tools with its stored text as its accessible name.
  QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&list);
  ASSERT_NE(view, nullptr);
  QStringList names;
  for (int i = 0; i < view->childCount(); ++i) names << view->child(i)->text(QAccessible::Name);
  EXPECT_TRUE(names.contains(QStringLiteral("09:05:07 042\tDone "))) << names.join('|').toStdString();
}

TEST_F(XListBoxTest, ClearLinesRemovesEveryLine) {
  list.AddLine(QStringLiteral("a"), kWhite, kBlack);
  list.AddLine(QStringLiteral("b"), kWhite, kBlack);
  list.ClearLines();
  EXPECT_EQ(list.LineCount(), 0);
  // After clearing, row numbering starts again at 0.
  EXPECT_EQ(list.AddLine(QStringLiteral("c"), kWhite, kBlack), 0);
}

TEST(XListBoxCapacity, FullListDropsItsOldestLines) {
  struct Case {
    int capacity;
    int expectedIndex;  // of the added line
    int firstSurvivor;  // the oldest old line still there, -1 when none is
  };
  const Case cases[] = {
      {1000, 980, 20},  // twenty go
      {20, 0, -1},      // exactly twenty: all go
      {5, 1, 4},        // fewer than twenty: all but the newest go
      {2, 1, 1},
  };
  for (const Case& c : cases) {
    SmallListBox list(c.capacity);
    // Ground index i % 16 lets each survivor be matched to its own colour after trimming.
    for (int i = 0; i < c.capacity; ++i) list.AddLine(QString::number(i), kWhite, i % 16);
    ASSERT_EQ(list.LineCount(), c.capacity);

    EXPECT_EQ(list.AddLine(QStringLiteral("new"), kWhite, 10), c.expectedIndex) << c.capacity;
    EXPECT_EQ(list.LineCount(), c.expectedIndex + 1);
    // Updates are enabled again once trimming and adding are done.
    EXPECT_TRUE(list.updatesEnabled());
    const QModelIndex first = list.model()->index(0, 0);
    if (c.firstSurvivor >= 0) {
      EXPECT_EQ(first.data().toString(), QString::number(c.firstSurvivor)) << c.capacity;
      EXPECT_EQ(first.data(CXListBox::BackIndexRole).toInt(), c.firstSurvivor % 16);
    }
    const QModelIndex added = list.model()->index(c.expectedIndex, 0);
    EXPECT_EQ(added.data().toString(), QStringLiteral("new"));
    EXPECT_EQ(added.data(CXListBox::BackIndexRole).toInt(), 10);
  }
}

// The lines live in a ring of slots that a full list reuses: however often it has gone
// round, the rows read oldest first and each keeps its own colours.
TEST(XListBoxCapacity, LinesStayInOrderAsTheListGoesRound) {
  for (const int capacity : {25, 7, 2}) {
    SmallListBox list(capacity);
    // The list wraps about ten times, and the newest line is 10 * capacity + 2.
    for (int i = 0; i < 10 * capacity + 3; ++i) list.AddLine(QString::number(i), kWhite, i % 16);
    const int count = list.LineCount();
    ASSERT_GT(count, 0);
    ASSERT_LE(count, capacity);
    const int newest = 10 * capacity + 2;
    for (int row = 0; row < count; ++row) {
      const int line = newest - (count - 1 - row);
      const QModelIndex index = list.model()->index(row, 0);
      EXPECT_EQ(index.data().toString(), QString::number(line)) << capacity << " row " << row;
      EXPECT_EQ(index.data(CXListBox::BackIndexRole).toInt(), line % 16);
    }
    list.ClearLines();
    EXPECT_EQ(list.AddLine(QStringLiteral("after clearing"), kWhite, kBlack), 0);
    EXPECT_EQ(list.model()->index(0, 0).data().toString(), QStringLiteral("after clearing"));
  }
}

TEST(XListBoxCapacity, ListTooShortToTrimRefusesTheLine) {
  // A list of capacity 0, or a full list of capacity 1, has nothing to trim: AddLine returns -1
  // and the count stays the same.
  for (const int capacity : {0, 1}) {
    SmallListBox list(capacity);
    if (capacity == 1) {
      ASSERT_EQ(list.AddLine(QStringLiteral("kept"), kWhite, kBlack), 0);
    }
    EXPECT_EQ(list.AddLine(QStringLiteral("refused"), kWhite, kBlack), -1) << capacity;
    EXPECT_EQ(list.LineCount(), capacity);
    EXPECT_TRUE(list.updatesEnabled());
  }
}

TEST(LineColoursTest, MapsEveryStyle) {
  struct Case {
    int32_t style;
    int text;
    int back;
  };
  // Styles 5, 7 and -1 have no entry of their own and share the error pair, text 1 on ground 10.
  const Case cases[] = {{LINE_NORMAL, 1, 0},   {LINE_NOTE, 1, 6}, {LINE_SUCCESS, 1, 3}, {LINE_ERROR, 1, 10},
                        {LINE_WARNING, 0, 12}, {5, 1, 10},        {7, 1, 10},           {-1, 1, 10}};
  for (const Case& c : cases) {
    const auto [text, back] = LineColours(c.style);
    EXPECT_EQ(text, c.text) << c.style;
    EXPECT_EQ(back, c.back) << c.style;
  }
  EXPECT_EQ(ListPaletteColour(6), QColor(128, 0, 128));
  EXPECT_EQ(ListPaletteColour(15), QColor(0, 255, 255));
  // Index 16 is past the sixteen palette entries and gives black.
  EXPECT_EQ(ListPaletteColour(16), QColor(Qt::black));
}

}  // namespace
