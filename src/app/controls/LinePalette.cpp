/*
 * Maps palette indexes to the sixteen colours, and line styles to text and background indexes. An
 * index outside the palette is turned into black before any lookup.
 */
#include "app/controls/LinePalette.h"

#include <array>

#include "port/MessageLine.h"

namespace {

// These are named positions in kListPalette that LineColours uses, and each must match its row in
// the table.
enum PaletteIndex { kBlack = 0, kWhite = 1, kGreen = 3, kPurple = 6, kRed = 10, kYellow = 12 };

constexpr std::array<QRgb, kListPaletteSize> kListPalette = {
    qRgb(0, 0, 0),        // black
    qRgb(255, 255, 255),  // white
    qRgb(128, 0, 0),      // maroon
    qRgb(0, 128, 0),      // green
    qRgb(128, 128, 0),    // olive
    qRgb(0, 0, 128),      // navy
    qRgb(128, 0, 128),    // purple
    qRgb(0, 128, 128),    // teal
    qRgb(192, 192, 192),  // silver
    qRgb(128, 128, 128),  // gray
    qRgb(255, 0, 0),      // red
    qRgb(0, 255, 0),      // lime
    qRgb(255, 255, 0),    // yellow
    qRgb(0, 0, 255),      // blue
    qRgb(255, 0, 255),    // fuchsia
    qRgb(0, 255, 255),    // aqua
};

}  // namespace

// For example, 16 or -1 become 0, while 15 stays 15.
int NormalisedPaletteIndex(int index) { return index >= 0 && index < kListPaletteSize ? index : kBlack; }

QColor ListPaletteColour(int index) { return QColor(kListPalette[NormalisedPaletteIndex(index)]); }

LineColourIndexes LineColours(int32_t style) {
  switch (style) {
    case LINE_NORMAL: return {kWhite, kBlack};
    case LINE_NOTE: return {kWhite, kPurple};
    case LINE_SUCCESS: return {kWhite, kGreen};
    case LINE_WARNING: return {kBlack, kYellow};
    // Any style not listed, unknown values included, gets white on red.
    default: return {kWhite, kRed};
  }
}
