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

namespace {

// A job that wrote every item, as the README's picture shows it.
record::JobRow SampleJob() {
  record::JobRow job;
  job.Id = 1042;
  job.Station = "line-3";
  job.Result = record::JobResult::Pass;
  job.Finished = "2026-12-13T09:12:40.125Z";
  const std::pair<ItemId, const char*> values[] = {{ItemId::DS, "QX2026000417"},
                                                   {ItemId::WM, "0C8B95A1F0E2"},
                                                   {ItemId::BM, "0C8B95A1F0E3"},
                                                   {ItemId::LM, "0C8B95A1F0E4"},
                                                   {ItemId::IM, "35693803564380"}};
  for (const auto& [item, value] : values) job.Values[ItemIndex(item)] = record::JobValue{item, value};
  return job;
}

}  // namespace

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
  const label::FilledDocument picture = *form->Picture(SampleJob(), dpi);  // a layout always draws one
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!picture || !(out << picture.Document.Bytes)) {
    std::fprintf(stderr, "%s\n",
                 picture ? (std::string(argv[2]) + " cannot be written").c_str() : picture.Problem.c_str());
    return 1;
  }
  return 0;
}
