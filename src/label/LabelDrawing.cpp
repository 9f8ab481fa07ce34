/*
 * Renders a filled label with cairo. DrawMarks scales the context so one unit is a millimetre,
 * paints it white, then draws each mark in black: text through cairo's toy font calls, barcodes as
 * libzint's vector rectangles. DrawLabelPdf and DrawLabelPng differ in the surface and its units
 * per millimetre (points or dots). Both collect the output in a string through Append and end in
 * Finish, which turns a drawing or surface error into a Problem and drops the bytes.
 */
#include "label/LabelDrawing.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace label {
namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerInch = 72.0;
constexpr char kFont[] = "DejaVu Sans";

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
struct SymbolDeleter {
  void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// cairo's write callback: each chunk the PDF or PNG writer emits is appended to the std::string
// given as the closure, and it always reports success.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct Symbology {
  MarkKind Kind;
  int Zint;
  const char* Name;
  bool Square;
};

// Square codes are fitted into a square so their modules stay square; Code 128 is stretched to
// fill its box on both axes.
constexpr Symbology kSymbologies[] = {
    {MarkKind::Code128, BARCODE_CODE128, "Code 128", false},
    {MarkKind::Qr, BARCODE_QRCODE, "QR", true},
    {MarkKind::DataMatrix, BARCODE_DATAMATRIX, "DataMatrix", true},
};

// find_if's result is dereferenced unchecked, so every barcode kind passed here must have an
// entry; DrawMarks never passes Text.
const Symbology& SymbologyOf(MarkKind kind) {
  return *std::find_if(std::begin(kSymbologies), std::end(kSymbologies),
                       [kind](const Symbology& s) { return s.Kind == kind; });
}

void DrawText(cairo_t* cr, const LabelMark& mark) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, mark.Height);
  cairo_font_extents_t extents;
  cairo_font_extents(cr, &extents);
  // cairo places text by its baseline, so adding the font's ascent puts the top of the font's box
  // at mark.Y.
  cairo_move_to(cr, mark.X, mark.Y + extents.ascent);
  cairo_show_text(cr, mark.Text.c_str());
}

// libzint lays the symbol out as rectangles (quiet zones included, no human-readable text);
// they are scaled into the mark's box. Empty when drawn, else why not.
std::string DrawBarcode(cairo_t* cr, const LabelMark& mark) {
  const Symbology& symbology = SymbologyOf(mark.Kind);
  const std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
  symbol->symbology = symbology.Zint;
  symbol->show_hrt = 0;
  symbol->output_options |= BARCODE_QUIET_ZONES;
  const int result = ZBarcode_Encode_and_Buffer_Vector(
      symbol.get(), reinterpret_cast<const unsigned char*>(mark.Text.data()), static_cast<int>(mark.Text.size()), 0);
  // Zint results below ZINT_ERROR are warnings and still draw; an error, or no vector, gives a
  // message with zint's own errtxt.
  if (result >= ZINT_ERROR || !symbol->vector) {
    return std::string("a ") + symbology.Name + " code cannot hold \"" + mark.Text + "\": " + symbol->errtxt;
  }
  const zint_vector& vector = *symbol->vector;
  // E.g. a Code 128 40 x 10 zint units wide in a 60 x 15 mm box scales 1.5 on both axes; a 21 x 21
  // QR in a 30 x 20 box scales 20 / 21 both ways, giving a 20 mm square.
  double scaleX = mark.Width / vector.width, scaleY = mark.Height / vector.height;
  if (symbology.Square) scaleX = scaleY = std::min(mark.Width, mark.Height) / std::max(vector.width, vector.height);
  cairo_save(cr);
  cairo_translate(cr, mark.X, mark.Y);
  cairo_scale(cr, scaleX, scaleY);
  // All rectangles go into one path filled once; the save and restore keep this translation and
  // scale out of the next mark.
  for (const zint_vector_rect* rect = vector.rectangles; rect; rect = rect->next) {
    cairo_rectangle(cr, rect->x, rect->y, rect->width, rect->height);
  }
  cairo_fill(cr);
  cairo_restore(cr);
  return {};
}

// Draws every mark on `surface`, whose unit is `unitsPerMm`; empty when drawn, else why not.
std::string DrawMarks(cairo_surface_t* surface, const FilledLayout& layout, double unitsPerMm) {
  const std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface));
  cairo_t* cr = context.get();
  // From here on every coordinate a mark gives is in millimetres.
  cairo_scale(cr, unitsPerMm, unitsPerMm);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const LabelMark& mark : layout.Marks) {
    if (mark.Kind == MarkKind::Text) {
      DrawText(cr, mark);
    } else if (std::string problem = DrawBarcode(cr, mark); !problem.empty()) {
      return problem;
    }
  }
  cairo_show_page(cr);
  const cairo_status_t status = cairo_status(cr);
  return status == CAIRO_STATUS_SUCCESS ? std::string()
                                        : std::string("drawing failed: ") + cairo_status_to_string(status);
}

// Finishes `surface`, which writes the rest of its document into `bytes`.
FilledDocument Finish(cairo_surface_t* surface, std::string problem, DocumentFormat format, std::string& bytes) {
  // Finishing must come before the bytes are used: the PDF surface writes the end of its document
  // into `bytes` through Append.
  cairo_surface_finish(surface);
  if (problem.empty() && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    problem = std::string("drawing failed: ") + cairo_status_to_string(cairo_surface_status(surface));
  }
  if (!problem.empty()) return {{format, {}}, "the label cannot be drawn: " + problem};
  return {{format, std::move(bytes)}, {}};
}

}  // namespace

FilledDocument DrawLabelPdf(const FilledLayout& layout) {
  const double pointsPerMm = kPointsPerInch / kMmPerInch;
  std::string bytes;
  const Surface surface(
      cairo_pdf_surface_create_for_stream(Append, &bytes, layout.Width * pointsPerMm, layout.Height * pointsPerMm));
  std::string problem = DrawMarks(surface.get(), layout, pointsPerMm);
  return Finish(surface.get(), std::move(problem), DocumentFormat::Pdf, bytes);
}

// E.g. 203 dpi is about 7.99 dots per millimetre, so a 50 x 25 mm label becomes 400 x 200 dots
// after rounding up.
FilledDocument DrawLabelPng(const FilledLayout& layout, int dpi) {
  const double dotsPerMm = dpi / kMmPerInch;
  std::string bytes;
  const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                                   static_cast<int>(std::ceil(layout.Width * dotsPerMm)),
                                                   static_cast<int>(std::ceil(layout.Height * dotsPerMm))));
  std::string problem = DrawMarks(surface.get(), layout, dotsPerMm);
  // An image surface writes nothing by itself, so the PNG is encoded into `bytes` here, before
  // Finish, and only when every mark drew.
  if (problem.empty()) cairo_surface_write_to_png_stream(surface.get(), Append, &bytes);
  return Finish(surface.get(), std::move(problem), DocumentFormat::Png, bytes);
}

}  // namespace label
