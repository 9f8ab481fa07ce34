#pragma once

#include <QColor>
#include <cstdint>

// The sixteen colours a message line can use, addressed by index.
inline constexpr int kListPaletteSize = 16;

// The colour at a palette index; an index outside the palette is black.
QColor ListPaletteColour(int index);

// An index that is not in the palette becomes 0 (black).
int NormalisedPaletteIndex(int index);

// The text and background palette indexes of a line.
struct LineColourIndexes {
  int Text;
  int Back;
};

// The colours a LineStyle stands for: normal lines white on black, notes white on
// purple, warnings black on amber, and every other style, errors included, white on red.
LineColourIndexes LineColours(int32_t style);
