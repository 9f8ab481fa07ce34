#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "label/LabelDrawing.h"
#include "label/LabelForm.h"
#include "label/LabelTemplate.h"

namespace label {

// A label for a print queue, drawn from a layout file of one statement per line, sizes and
// positions in millimetres from the label's top-left corner (decimals with a point):
//   size WIDTH HEIGHT                 the label (first, once)
//   text X Y HEIGHT CONTENT           a line of text, letters HEIGHT tall
//   code128 X Y WIDTH HEIGHT CONTENT  a Code 128 barcode filling the box
//   qr X Y SIZE CONTENT               a square QR code
//   datamatrix X Y SIZE CONTENT       a square DataMatrix code
// CONTENT is the rest of the line: literal text and the fields of a ZPL template ({sn},
// {wifi_mac:colons}, {station}, ... see CLabelTemplate). Empty lines and lines starting with
// "#" are skipped. A wrong line makes the layout unusable, its Problem naming the line.
// Immutable once made; any thread.
class CLabelLayout : public CLabelForm {
 public:
  explicit CLabelLayout(std::string_view text);

  const std::string& Problem() const override { return problem_; }
  // What `job`'s label draws, or why it cannot be made (a field the job did not write).
  [[nodiscard]] bool Fill(const record::JobRow& job, FilledLayout& filled, std::string& problem) const;
  // The label of `job` as one PDF page.
  FilledDocument Document(const record::JobRow& job) const override;
  // The label of `job` as a PNG picture of `dpi` dots per inch; always drawn.
  std::optional<FilledDocument> Picture(const record::JobRow& job, int dpi) const override;

 private:
  struct Mark {
    LabelMark Shape;         // the mark without its text
    CLabelTemplate Content;  // its text, fields unfilled
  };
  // Reads one statement; empty when it is right, else what is wrong with it.
  std::string ReadLine(std::string_view line);

  double width_ = 0, height_ = 0;
  std::vector<Mark> marks_;
  std::string problem_;
};

}  // namespace label
