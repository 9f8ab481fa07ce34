/*
 * Tests CLabelTemplate, which is ZPL text with {field} marks. Unknown field names are found at
 * construction and kept in Problem. Fill puts a job's values in, failing with an empty Zpl when a
 * value is missing or holds ^, ~ or a control character. LoadLabelTemplate reads the text from a
 * file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "label/LabelTemplate.h"
#include "support/PassedJob.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

using label::CLabelTemplate;
using testing::HasSubstr;

TEST(LabelTemplate, FillsEveryFieldFromTheJob) {
  const CLabelTemplate zpl(
      "^XA^FD{sn}^FS^FD{wifi_mac}|{wifi_mac:colons}^FS^FD{bt_mac:colons}|{lan_mac:colons}^FS"
      "^FD{imei}^FS^FD{station} {date} {job}^FS^FD{not a field}{X}^FS^XZ");
  ASSERT_EQ(zpl.Problem(), "");
  const auto filled = zpl.Fill(PassedJob());
  ASSERT_TRUE(filled) << filled.Problem;
  // {wifi_mac} gives 0011223344AA and {wifi_mac:colons} gives the same value with colons. {not a
  // field} and {X} are left as plain text, unlike {serial}.
  EXPECT_EQ(filled.Zpl,
            "^XA^FDSN0001^FS^FD0011223344AA|00:11:22:33:44:AA^FS^FD00:11:22:33:44:AB|00:11:22:33:44:AC^FS"
            "^FD490154203237518^FS^FDline-3 2026-12-13 42^FS^FD{not a field}{X}^FS^XZ");
}

TEST(LabelTemplate, RefusesAnyLabelWithAHoleOrAValueThePrinterWouldObey) {
  EXPECT_THAT(CLabelTemplate("^FD{serial}^FS").Problem(), HasSubstr("unknown field {serial}"));
  // The :colons form is refused on {imei}, so it is accepted only on some fields.
  EXPECT_THAT(CLabelTemplate("^FD{imei:colons}^FS").Problem(), HasSubstr("unknown field {imei:colons}"));
  EXPECT_THAT(CLabelTemplate("^FD{serial}^FS").Fill(PassedJob()).Problem, HasSubstr("{serial}"));

  record::JobRow noImei = PassedJob();
  noImei.Values[ItemIndex(ItemId::IM)].reset();
  const auto holed = CLabelTemplate("^FD{sn}^FS^FD{imei}^FS").Fill(noImei);
  EXPECT_FALSE(holed);
  EXPECT_EQ(holed.Zpl, "");
  EXPECT_THAT(holed.Problem, HasSubstr("{imei}, which job 42 did not write"));

  // ^ and ~ would start a ZPL command inside the field, and a newline is a control character; each
  // is refused with its own wording.
  for (const auto& [serial, says] :
       {std::pair{"SN^XZ", "take as a command"}, {"SN~JA", "take as a command"}, {"SN\n", "control character"}}) {
    record::JobRow job = PassedJob();
    job.Values[ItemIndex(ItemId::DS)]->Value = serial;
    EXPECT_THAT(CLabelTemplate("^FD{sn}^FS").Fill(job).Problem, HasSubstr(says)) << serial;
  }
}

TEST(LabelTemplate, LoadsAFileAndSaysWhenItCannot) {
  TempDir dir;
  dir.Write("unit.zpl", "^XA^FD{sn}^FS^XZ");
  dir.Write("empty.zpl", "");
  EXPECT_EQ(label::LoadLabelTemplate(dir.File("unit.zpl")).Fill(PassedJob()).Zpl, "^XA^FDSN0001^FS^XZ");
  // An empty file and a missing one both come back as a template whose Problem says why.
  EXPECT_THAT(label::LoadLabelTemplate(dir.File("empty.zpl")).Problem(), HasSubstr("is empty"));
  EXPECT_THAT(label::LoadLabelTemplate(dir.File("gone.zpl")).Problem(), HasSubstr("gone.zpl cannot be read"));
}

TEST(LabelTemplate, TheSampleTheyShipFillsFromAJobThatWroteEveryItem) {
  const auto sample = label::LoadLabelTemplate(testpaths::SourceDir() + "/resources/labels/sample-50x30.zpl");
  ASSERT_EQ(sample.Problem(), "");
  const auto filled = sample.Fill(PassedJob());
  ASSERT_TRUE(filled) << filled.Problem;
  EXPECT_THAT(filled.Zpl, HasSubstr("^FDIMEI 490154203237518^FS"));
  EXPECT_THAT(filled.Zpl, HasSubstr("^FDline-3  2026-12-13  job 42^FS"));
}
