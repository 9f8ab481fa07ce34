/*
 * Measures a font once and scales dialog-template units to pixels, rounding.
 */
#include "app/DialogUnits.h"

#include <QFontMetrics>

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Example: an alphabet 312 px wide gives 312/26 = 12, then (12+1)/2 = 6, and X(42) = (42*6+2)/4
  // = 63. A height of 16 gives Y(14) = (224+4)/8 = 28.
  baseWidth_ = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
  baseHeight_ = metrics.height();
}

int DialogUnits::X(int units) const { return (units * baseWidth_ + 2) / 4; }
int DialogUnits::Y(int units) const { return (units * baseHeight_ + 4) / 8; }

QRect DialogUnits::Rect(int left, int top, int width, int height) const {
  return QRect(X(left), Y(top), X(width), Y(height));
}

QSize DialogUnits::Size(int width, int height) const { return QSize(X(width), Y(height)); }
