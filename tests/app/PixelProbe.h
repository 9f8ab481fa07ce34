#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSet>

// Looks at the pixels of a rendered widget: which colours an area holds and where
// anything other than the ground colour (the ink) lies.
namespace pixel_probe {

inline QSet<QRgb> ColoursIn(const QImage& image, const QRect& area) {
  QSet<QRgb> colours;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) colours.insert(image.pixel(x, y) | 0xff000000u);
  }
  return colours;
}

inline QSet<QRgb> Colours(std::initializer_list<QColor> colours) {
  QSet<QRgb> set;
  for (const QColor& colour : colours) set.insert(colour.rgb());
  return set;
}

// The bounding box of the pixels in area that differ from ground; empty when none do.
inline QRect InkBounds(const QImage& image, const QRect& area, const QColor& ground) {
  QRect ink;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if ((image.pixel(x, y) | 0xff000000u) != ground.rgb()) ink |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

inline int InkCount(const QImage& image, const QColor& ground) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) | 0xff000000u) != ground.rgb();
  }
  return count;
}

}  // namespace pixel_probe
