/*
 * Checks the text label control in two ways: its public flags and fields after construction and
 * after SetFontStyle, and what it paints, grabbed as an image and measured with the pixel probe
 * helpers against the ground colour. SetFontStyle takes a face, a height, a colour and a style
 * word, whose bits set font flags and choose the horizontal and vertical alignment. The ground is
 * the palette's button colour unless UseBackColour selects BackColour, and the label is 400 by 60
 * unless a test resizes it.
 */
#include <gtest/gtest.h>

#include <QAccessible>

#include "PixelProbe.h"
#include "app/controls/FontStatic.h"

using pixel_probe::Colours;
using pixel_probe::ColoursIn;
using pixel_probe::InkBounds;
using pixel_probe::InkCount;

namespace {

constexpr uint32_t kResultStyle = 0x121;  // bold, centred both ways
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);

class FontStaticTest : public ::testing::Test {
 protected:
  FontStaticTest() { label.resize(400, 60); }

  // Grabs what the label paints now, so each call reflects every field set so far.
  QImage Snapshot() { return label.grab().toImage(); }

  void ShowOnGround(const QString& text, const QColor& ground) {
    label.setText(text);
    label.BackColour = ground;
    label.UseBackColour = true;
  }

  CFontStatic label;
};

// By default the text is left-aligned and regular, black, height 8, on the palette's ground.
TEST_F(FontStaticTest, StartsAsMade) {
  EXPECT_FALSE(label.Bold || label.Italic || label.Underline || label.StrikeOut || label.Antialias);
  EXPECT_FALSE(label.UseBackColour || label.Centre || label.VCentre || label.Right);
  EXPECT_TRUE(label.Left);
  EXPECT_EQ(label.FaceName, QStringLiteral("MS Sans Serif"));
  EXPECT_EQ(label.TextColour, QColor(Qt::black));
  EXPECT_EQ(label.FontHeight, 8);
}

TEST_F(FontStaticTest, StyleBitsSetFontFlagsAndChooseTheAlignment) {
  struct Case {
    uint32_t style;
    bool centre, right, left, vcentre;
  };
  // Centre comes from 0x020 and Right from 0x080, with Centre winning when both are set (0x0a0).
  // 0x100 adds vertical centring, and Left holds only when neither horizontal bit is set.
  const Case cases[] = {
      {0x000, false, false, true, false}, {0x020, true, false, false, false}, {0x080, false, true, false, false},
      {0x0a0, true, false, false, false}, {0x100, false, false, true, true},  {0x121, true, false, false, true},
  };
  for (const Case& c : cases) {
    CFontStatic fresh;
    fresh.SetFontStyle(QStringLiteral("宋体"), 50, Qt::blue, c.style);
    EXPECT_EQ(fresh.Centre, c.centre) << c.style;
    EXPECT_EQ(fresh.Right, c.right) << c.style;
    EXPECT_EQ(fresh.Left, c.left) << c.style;
    EXPECT_EQ(fresh.VCentre, c.vcentre) << c.style;
    EXPECT_EQ(fresh.FaceName, QStringLiteral("宋体"));
    EXPECT_EQ(fresh.FontHeight, 50);
    EXPECT_EQ(fresh.TextColour, QColor(Qt::blue));
  }

  // The low bits 0x01f turn on all five font flags together.
  label.SetFontStyle(QStringLiteral("Face"), 20, Qt::black, 0x01f);
  EXPECT_TRUE(label.Bold && label.Italic && label.Underline && label.StrikeOut && label.Antialias);
}

TEST_F(FontStaticTest, AbsentFontBitsKeepTheirFlags) {
  label.SetFontStyle(QStringLiteral("宋体"), 50, Qt::black, kResultStyle);
  // A style without the bold bit leaves Bold set, while the alignment is chosen afresh from each
  // style, so VCentre is cleared.
  label.SetFontStyle(QStringLiteral("宋体"), 50, Qt::black, 0x020);
  EXPECT_TRUE(label.Bold);
  EXPECT_TRUE(label.Centre);
  EXPECT_FALSE(label.VCentre);
}

TEST_F(FontStaticTest, EmptyTextShowsOnlyTheGround) {
  label.setText(QString());
  EXPECT_EQ(ColoursIn(Snapshot(), label.rect()), Colours({label.palette().color(QPalette::Button)}));

  for (const QColor& ground : {kGreen, kRed}) {
    ShowOnGround(QString(), ground);
    EXPECT_EQ(ColoursIn(Snapshot(), label.rect()), Colours({ground}));
  }

  // Turning UseBackColour off falls back to the palette's button colour, although BackColour still
  // holds red.
  label.UseBackColour = false;
  EXPECT_EQ(ColoursIn(Snapshot(), label.rect()), Colours({label.palette().color(QPalette::Button)}));
}

TEST_F(FontStaticTest, ResultTextIsCentredInItsColourOnItsGround) {
  label.SetFontStyle(QStringLiteral("DejaVu Sans"), 40, Qt::blue, kResultStyle);
  ShowOnGround(QStringLiteral("PASS"), kGreen);
  const QImage image = Snapshot();
  EXPECT_EQ(image.pixelColor(0, 0), kGreen);
  EXPECT_TRUE(ColoursIn(image, label.rect()).contains(QColor(Qt::blue).rgb()));

  const QRect ink = InkBounds(image, label.rect(), kGreen);
  ASSERT_FALSE(ink.isEmpty());
  // Tolerances of 4 and 6 pixels allow for glyph shapes, whose ink is not centred exactly within
  // the text's box.
  EXPECT_NEAR(ink.center().x(), label.width() / 2, 4);
  EXPECT_NEAR(ink.center().y(), label.height() / 2, 6);
}

TEST_F(FontStaticTest, AlignmentFollowsTheStyle) {
  ShowOnGround(QStringLiteral("Fail"), kRed);
  label.SetFontStyle(QStringLiteral("DejaVu Sans"), 20, Qt::black, 0x000);
  const QRect left = InkBounds(Snapshot(), label.rect(), kRed);
  label.SetFontStyle(QStringLiteral("DejaVu Sans"), 20, Qt::black, 0x080);
  const QRect right = InkBounds(Snapshot(), label.rect(), kRed);
  ASSERT_FALSE(left.isEmpty());
  ASSERT_FALSE(right.isEmpty());
  // Left-aligned ink starts within 5 pixels of the left edge, and right-aligned ink ends within 6
  // pixels of the right edge.
  EXPECT_LT(left.left(), 5);
  EXPECT_GT(right.right(), label.width() - 6);
  EXPECT_LT(left.top(), 10);  // without VCentre the text stands at the top
}

TEST_F(FontStaticTest, LongTextWrapsUnlessCentredOnOneLine) {
  label.resize(120, 200);
  ShowOnGround(QStringLiteral("word word word word word"), kGreen);
  label.SetFontStyle(QStringLiteral("DejaVu Sans"), 20, Qt::black, 0x020);
  const int wrappedHeight = InkBounds(Snapshot(), label.rect(), kGreen).height();
  label.SetFontStyle(QStringLiteral("DejaVu Sans"), 20, Qt::black, 0x120);
  const int singleHeight = InkBounds(Snapshot(), label.rect(), kGreen).height();
  // In a label 120 pixels wide, centred text (0x020) wraps to more than two 20-pixel lines, while
  // adding vertical centring (0x120) keeps it on one line less than 25 pixels high.
  EXPECT_GT(wrappedHeight, 2 * 20);
  EXPECT_LT(singleHeight, 25);
}

TEST_F(FontStaticTest, AmpersandIsDrawnLiterally) {
  label.SetFontStyle(QStringLiteral("DejaVu Sans"), 30, Qt::black, 0x000);
  // Ink on the ground shows that a lone & is painted as a character and not taken as a mnemonic
  // marker.
  ShowOnGround(QStringLiteral("&"), kGreen);
  EXPECT_FALSE(InkBounds(Snapshot(), label.rect(), kGreen).isEmpty());
}

TEST_F(FontStaticTest, BoldPaintsHeavierThanNormal) {
  ShowOnGround(QStringLiteral("FAIL"), kGreen);
  label.SetFontStyle(QStringLiteral("DejaVu Sans"), 40, Qt::black, 0x020);
  const int normal = InkCount(Snapshot(), kGreen);
  label.SetFontStyle(QStringLiteral("DejaVu Sans"), 40, Qt::black, 0x021);
  const int bold = InkCount(Snapshot(), kGreen);
  // Bold must paint more than a quarter more ink than regular for the same text and height.
  EXPECT_GT(bold, normal * 5 / 4);
}

TEST_F(FontStaticTest, TextIsTheAccessibleName) {
  label.setText(QStringLiteral("PASS"));
  QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&label);
  ASSERT_NE(access, nullptr);
  // The same interface object reports the new text after setText, so the name is read when asked,
  // not fixed when the interface is made.
  EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("PASS"));
  label.setText(QStringLiteral("FAIL"));
  EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("FAIL"));
}

}  // namespace
