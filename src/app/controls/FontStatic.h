#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <cstdint>

// The result line: a label that paints its text in its own font and colours on a ground
// of its own. Its text stays the label's text, so assistive tools read it as its name.
class CFontStatic : public QLabel {
  Q_OBJECT

 public:
  // The style argument of SetFontStyle.
  enum FontStyleBits : uint32_t {
    kBold = 0x001,
    kItalic = 0x002,
    kUnderline = 0x004,
    kStrikeOut = 0x008,
    kAntialias = 0x010,
    kCentre = 0x020,
    kRight = 0x080,
    kVCentre = 0x100,
  };

  explicit CFontStatic(QWidget* parent = nullptr);

  // Face, pixel height and text colour; the font bits that are set switch their flag on
  // (absent ones keep theirs), and the alignment is chosen afresh.
  void SetFontStyle(const QString& face, int heightPixels, const QColor& textColour, uint32_t style);

  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  bool Antialias = false;
  bool UseBackColour = false;  // paint BackColour instead of the button-face colour
  bool Centre = false;
  bool VCentre = false;  // one line, centred vertically
  bool Left = true;
  bool Right = false;
  QString FaceName = QStringLiteral("MS Sans Serif");
  QColor TextColour = Qt::black;
  QColor BackColour;
  int32_t FontHeight = 8;  // pixels

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont PaintFont() const;
  int TextFlags() const;
};
