/*
 * Checks how CLabelLayout reads a layout made of one size line and mark statements (text, code128,
 * qr, datamatrix), and how it draws a job onto it. A layout that cannot be read keeps its Problem
 * from construction, and Document reports that same problem instead of drawing. Fill turns each
 * mark's content into text from a job row, and Document draws the filled marks. The shipped sample
 * is drawn as a PNG preview and as a PDF, which external tools read back through Output.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "label/LabelLayout.h"
#include "support/PassedJob.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

using label::CLabelLayout;
using testing::HasSubstr;

namespace {

// What `command` prints on its standard output.
std::string Output(const std::string& command) {
  // Reads the command's standard output in 512-byte chunks until fread gives 0. If popen fails,
  // the loop never runs and the result is empty, so a missing tool shows up as a failed
  // expectation. Standard error is not captured.
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[512];
  for (size_t got; pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  if (pipe) ::pclose(pipe);
  return out;
}

}  // namespace

TEST(LabelLayout, AWrongLineMakesNoLabelAndIsNamed) {
  struct Case {
    const char* Layout;
    const char* Says;
  };
  const Case cases[] = {
      {"# only a comment\n", "no size line"},
      {"size 62 29\nsize 62 29", "line 2 \"size 62 29\": the size is given twice"},
      {"size 62", "line 1 \"size 62\": must read size WIDTH HEIGHT"},
      {"size 0 29", "above 0"},
      {"size 62 29\n# comment\n\nbarcode 1 1 10 {sn}", "line 4 \"barcode 1 1 10 {sn}\": unknown statement"},
      {"size 62 29\ntext 1 1 {sn}", "line 2 \"text 1 1 {sn}\": must read text X Y HEIGHT CONTENT"},
      {"size 62 29\ntext 1 1 3", "must read text X Y HEIGHT CONTENT"},
      {"size 62 29\ncode128 1 1 50 {sn}", "must read code128 X Y WIDTH HEIGHT CONTENT"},
      {"size 62 29\nqr 1 -1 10 {sn}", "must read qr X Y SIZE CONTENT"},
      {"size 62 29\nqr 1 1 1x0 {sn}", "must read qr X Y SIZE CONTENT"},
      {"size 62 29\ndatamatrix 50 1 20 {sn}", "does not fit on the label"},
      {"size 62 29\ntext 1 27 3 {sn}", "does not fit on the label"},
      {"size 62 29\nqr 1 1 10 {serial}",
       "line 2 \"qr 1 1 10 {serial}\": the label template has an unknown field {serial}"},
      {"text 1 1 3 {sn}\nsize 62 29", "line 1 \"text 1 1 3 {sn}\": comes before the size line"},
  };
  for (const Case& c : cases) {
    // Construction alone sets Problem, and Document on the broken layout must name the same
    // problem rather than draw.
    const CLabelLayout layout(c.Layout);
    EXPECT_THAT(layout.Problem(), HasSubstr(c.Says)) << c.Layout;
    EXPECT_THAT(layout.Document(PassedJob()).Problem, HasSubstr(c.Says)) << c.Layout;
  }
}

TEST(LabelLayout, FillsEachMarkFromTheJobAndRefusesALabelWithAHole) {
  // Leading spaces, CRLF endings, decimal numbers and literal words around the fields are all
  // accepted, and text content runs to the end of the line.
  const CLabelLayout layout(" size 62.5 29 \r\ntext 2 1.5 3.5 SN {sn} / {wifi_mac:colons}\r\nqr 40 2 20 {imei}\n");
  ASSERT_EQ(layout.Problem(), "");
  label::FilledLayout filled;
  std::string problem;
  ASSERT_TRUE(layout.Fill(PassedJob(), filled, problem)) << problem;
  EXPECT_EQ(filled.Width, 62.5);
  // The size line gives Width but is no mark, so the two statements give two marks.
  ASSERT_EQ(filled.Marks.size(), 2u);
  EXPECT_EQ(filled.Marks[0].Text, "SN SN0001 / 00:11:22:33:44:AA");
  EXPECT_EQ(filled.Marks[0].Height, 3.5);
  EXPECT_EQ(filled.Marks[1].Kind, label::MarkKind::Qr);
  EXPECT_EQ(filled.Marks[1].Text, "490154203237518");

  // With the IMEI value removed, Document fails, yields no bytes and names both the field and the
  // job.
  record::JobRow noImei = PassedJob();
  noImei.Values[ItemIndex(ItemId::IM)].reset();
  const auto holed = layout.Document(noImei);
  EXPECT_FALSE(holed);
  EXPECT_EQ(holed.Document.Bytes, "");
  EXPECT_THAT(holed.Problem, HasSubstr("{imei}, which job 42 did not write"));

  // "^" and "~" are only text on a drawn label; a control character is refused still.
  record::JobRow caret = PassedJob();
  caret.Values[ItemIndex(ItemId::DS)]->Value = "SN^01~A";
  ASSERT_TRUE(layout.Fill(caret, filled, problem)) << problem;
  EXPECT_EQ(filled.Marks[0].Text, "SN SN^01~A / 00:11:22:33:44:AA");
  caret.Values[ItemIndex(ItemId::DS)]->Value = "SN\t01";
  EXPECT_THAT(layout.Document(caret).Problem, HasSubstr("{sn} in job 42 holds a control character"));
}

TEST(LabelLayout, DataABarcodeCannotHoldIsAProblemNotAnEmptyLabel) {
  // A DataMatrix code holds at most 3116 digits.
  const CLabelLayout layout("size 62 29\ndatamatrix 1 1 20 " + std::string(3200, '7') + "{sn}");
  ASSERT_EQ(layout.Problem(), "");
  const auto drawn = layout.Document(PassedJob());
  EXPECT_FALSE(drawn);
  EXPECT_THAT(drawn.Problem, HasSubstr("DataMatrix code cannot hold"));
}

// The shipped sample, drawn as the window's preview, reads back as the job's values.
TEST(LabelLayout, TheSampleTheyShipDrawsAPreviewWhoseCodesReadBack) {
  const auto form =
      label::LoadLabelForm(label::PrinterKind::Cups, testpaths::SourceDir() + "/resources/labels/sample-62x29.layout");
  ASSERT_EQ(form->Problem(), "");
  const auto drawn = form->Picture(PassedJob(), 300);
  ASSERT_TRUE(drawn.has_value()) << "a layout draws its preview";
  const label::FilledDocument& picture = *drawn;
  ASSERT_TRUE(picture) << picture.Problem;
  EXPECT_EQ(picture.Document.Format, label::DocumentFormat::Png);
  TempDir dir;
  dir.Write("sample.png", picture.Document.Bytes);
  // Each external reader must find its own code in the preview: one carries the serial, and the
  // DataMatrix carries the IMEI.
  EXPECT_EQ(Output("zbarimg --raw -q " + dir.File("sample.png")), "SN0001\n");
  EXPECT_EQ(Output("dmtxread -n " + dir.File("sample.png")), "490154203237518\n");
  const auto pdf = form->Document(PassedJob());
  ASSERT_TRUE(pdf) << pdf.Problem;
  EXPECT_EQ(pdf.Document.Format, label::DocumentFormat::Pdf);
  dir.Write("sample.pdf", pdf.Document.Bytes);
  // The page size is the label's millimetres in points: 62 × 72 / 25.4 = 175.748 and 29 × 72 /
  // 25.4 = 82.2047. pdftotext finding the MAC shows the text is kept as text.
  EXPECT_THAT(Output("pdfinfo " + dir.File("sample.pdf")), HasSubstr("175.748 x 82.2047 pts"));
  EXPECT_THAT(Output("pdftotext " + dir.File("sample.pdf") + " -"), HasSubstr("00:11:22:33:44:AA"));
}
