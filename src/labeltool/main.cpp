// quendrix-label-preview LAYOUT OUT.png [DPI]: draws a print queue's label layout, filled with
// sample values, to a PNG picture (300 dpi unless given), as an engineer checks a layout before
// a station prints with it. Exit status 0 when drawn, 1 when the layout or its drawing fails,
// 2 on wrong arguments.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "label/LabelForm.h"
#include "label/LabelLayout.h"
#include "label/SampleJob.h"

int main(int argc, char** argv) {
  const int dpi = argc == 4 ? std::atoi(argv[3]) : 300;
  if (argc < 3 || argc > 4 || dpi < 50 || dpi > 1200) {
    std::fprintf(stderr, "usage: quendrix-label-preview LAYOUT OUT.png [DPI from 50 to 1200]\n");
    return 2;
  }
  const auto form = label::LoadLabelForm(label::PrinterKind::Cups, argv[1]);
  if (!form->Problem().empty()) {
    std::fprintf(stderr, "%s\n", form->Problem().c_str());
    return 1;
  }
  // A fixed station and date, so that the same layout always draws the same picture; a layout
  // always draws one.
  const label::FilledDocument picture = *form->Picture(label::SampleJob("line-3", "2026-12-13T09:12:40.125Z"), dpi);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!picture || !(out << picture.Document.Bytes)) {
    std::fprintf(stderr, "%s\n",
                 picture ? (std::string(argv[2]) + " cannot be written").c_str() : picture.Problem.c_str());
    return 1;
  }
  return 0;
}
