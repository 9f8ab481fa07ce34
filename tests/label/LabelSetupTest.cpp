/*
 * Checks ReadLabelSetup, which turns the four [Label] strings (printer URL, template path, copies
 * and an on switch) into a setup. The setup is either On, or off with or without a message naming
 * the key and its value.
 */
#include <gtest/gtest.h>

#include "label/LabelSetup.h"

using label::LabelKeys;
using label::ReadLabelSetup;

TEST(LabelSetup, ReadsAZplPrinterWithItsTemplateAndCopies) {
  // A relative template path is joined to the base folder and an absolute one is kept as is; an
  // IPv6 host loses its brackets, and empty copies are accepted.
  const auto setup = ReadLabelSetup({"zpl://10.0.0.7:9100", "labels/unit.zpl", "2", "1"}, "/srv/station/");
  ASSERT_TRUE(setup.On) << setup.Problem;
  EXPECT_EQ(setup.Printer.Host, "10.0.0.7");
  EXPECT_EQ(setup.Printer.Port, 9100);
  EXPECT_EQ(setup.TemplatePath, "/srv/station/labels/unit.zpl");
  EXPECT_EQ(setup.Copies, 2);
  EXPECT_EQ(ReadLabelSetup({"zpl://[::1]:9100", "/etc/unit.zpl", "", "1"}, "/srv/").TemplatePath, "/etc/unit.zpl");
  EXPECT_EQ(ReadLabelSetup({"zpl://[::1]:9100", "/etc/unit.zpl", "", "1"}, "/srv/").Printer.Host, "::1");
  // A cups URL names a queue, which is kept in Host, and sets Kind to Cups.
  const auto queue = ReadLabelSetup({"cups://Tape-62_mm", "tape.layout", "", "1"}, "/srv/");
  ASSERT_TRUE(queue.On) << queue.Problem;
  EXPECT_EQ(queue.Printer.Kind, label::PrinterKind::Cups);
  EXPECT_EQ(queue.Printer.Host, "Tape-62_mm");
}

TEST(LabelSetup, LabelsAreOffWithoutEnabledAndOffWithAMessageWhenAKeyIsWrong) {
  struct Case {
    LabelKeys Keys;
    const char* Problem;  // what the message must name; empty: off without one
  };
  // The first three rows have the switch empty or 0 and are off without a message. The rest are
  // refused: port 0 or 91x is outside 1 to 65535, a queue may not hold a slash, copies must be a
  // number in range, and a blank template is refused.
  const Case cases[] = {
      {{"zpl://printer:9100", "unit.zpl", "1", ""}, ""},
      {{"zpl://printer:9100", "unit.zpl", "1", "0"}, ""},
      {{"", "", "", ""}, ""},
      {{"printer:9100", "unit.zpl", "1", "1"}, "Printer=printer:9100"},
      {{"zpl://printer", "unit.zpl", "1", "1"}, "zpl://HOST:PORT"},
      {{"zpl://printer:0", "unit.zpl", "1", "1"}, "1 to 65535"},
      {{"zpl://printer:91x", "unit.zpl", "1", "1"}, "1 to 65535"},
      {{"cups://", "unit.layout", "1", "1"}, "cups://QUEUE"},
      {{"cups://Tape/62", "unit.layout", "1", "1"}, "cups://QUEUE"},
      {{"ipp://host/printers/Tape62", "unit.layout", "1", "1"}, "zpl://HOST:PORT or cups://QUEUE"},
      {{"zpl://printer:9100", "unit.zpl", "0", "1"}, "Copies=0"},
      {{"zpl://printer:9100", "unit.zpl", "two", "1"}, "Copies=two"},
      {{"zpl://printer:9100", "unit.zpl", "500", "1"}, "Copies=500"},
      {{"zpl://printer:9100", " ", "1", "1"}, "Template="},
  };
  for (const Case& c : cases) {
    const auto setup = ReadLabelSetup(c.Keys, "/srv/");
    EXPECT_FALSE(setup.On) << c.Keys.Printer;
    if (*c.Problem == '\0') {
      EXPECT_EQ(setup.Problem, "") << c.Keys.Printer;
    } else {
      EXPECT_NE(setup.Problem.find(c.Problem), std::string::npos) << setup.Problem;
      EXPECT_NE(setup.Problem.find("[Label]"), std::string::npos) << setup.Problem;
    }
  }
}
