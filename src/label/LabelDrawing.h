#pragma once

#include <string>
#include <vector>

#include "label/LabelForm.h"

namespace label {

// What a layout line draws.
enum class MarkKind { Text, Code128, Qr, DataMatrix };

// One thing on a label, in millimetres from the label's top-left corner: text whose letters
// are Height tall (the font's em) with its top-left at X, Y; a barcode filling the Width x
// Height box at X, Y (a QR or DataMatrix code is square: its side is the smaller of the two).
struct LabelMark {
  MarkKind Kind = MarkKind::Text;
  double X = 0, Y = 0, Width = 0, Height = 0;
  std::string Text;  // the text, or the barcode's data
};

// A label filled for one job: its size in millimetres and what is drawn on it.
struct FilledLayout {
  double Width = 0, Height = 0;
  std::vector<LabelMark> Marks;
};

// Draw `layout` with cairo, the barcodes encoded by libzint, black on white: as one PDF page
// of the label's size, or as a PNG picture of `dpi` dots per inch (the window's preview).
// They fail, drawing nothing, when libzint cannot encode a barcode's data (naming it) or
// cairo fails. Any thread.
FilledDocument DrawLabelPdf(const FilledLayout& layout);
FilledDocument DrawLabelPng(const FilledLayout& layout, int dpi);

}  // namespace label
