#include "app/controls/FontStatic.h"

#include <QPainter>
#include <array>
#include <cstdlib>
#include <utility>

namespace {

// The font bits of SetFontStyle and the flag each one switches on.
const std::array<std::pair<uint32_t, bool CFontStatic::*>, 5> kFontFlags = {{
    {CFontStatic::kBold, &CFontStatic::Bold},
    {CFontStatic::kItalic, &CFontStatic::Italic},
    {CFontStatic::kUnderline, &CFontStatic::Underline},
    {CFontStatic::kStrikeOut, &CFontStatic::StrikeOut},
    {CFontStatic::kAntialias, &CFontStatic::Antialias},
}};

}  // namespace

CFontStatic::CFontStatic(QWidget* parent) : QLabel(parent) {
  // The text is shown as it stands: no rich text, no mnemonic from "&".
  setTextFormat(Qt::PlainText);
}

void CFontStatic::SetFontStyle(const QString& face, int heightPixels, const QColor& textColour, uint32_t style) {
  FaceName = face;
  FontHeight = heightPixels;
  TextColour = textColour;
  for (const auto& [bit, flag] : kFontFlags) {
    if (style & bit) this->*flag = true;
  }
  Centre = style & kCentre;
  Right = !Centre && (style & kRight);
  Left = !Centre && !Right;
  VCentre = style & kVCentre;
  update();
}

QFont CFontStatic::PaintFont() const {
  QFont font(FaceName);
  if (FontHeight != 0) font.setPixelSize(std::abs(FontHeight));
  font.setWeight(Bold ? QFont::Black : QFont::Normal);
  font.setItalic(Italic);
  font.setUnderline(Underline);
  font.setStrikeOut(StrikeOut);
  font.setStyleStrategy(Antialias ? QFont::PreferAntialias : QFont::PreferDefault);
  return font;
}

int CFontStatic::TextFlags() const {
  const int horizontal = Centre ? Qt::AlignHCenter : Right ? Qt::AlignRight : Qt::AlignLeft;
  // A vertically centred text keeps to one line; any other wraps at word boundaries.
  const int vertical = VCentre ? Qt::AlignVCenter | Qt::TextSingleLine : Qt::AlignTop | Qt::TextWordWrap;
  return horizontal | vertical;
}

void CFontStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), UseBackColour ? BackColour : palette().color(QPalette::Button));
  painter.setPen(TextColour);
  painter.setFont(PaintFont());
  painter.drawText(rect(), TextFlags(), text());
}
