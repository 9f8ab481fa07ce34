/*
 * Covers the reading of a printer's three-frame host status answer, and CZplPrinter::Print against
 * a loopback printer. Print asks for the status before the label and sends the label only to a
 * ready printer, repeating it once per copy on one connection. Each fault is named in Answer and
 * given a PrinterState.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "label/HostStatus.h"
#include "label/ZplPrinter.h"
#include "support/LoopbackPrinter.h"

using label::CZplPrinter;
using label::PrinterState;
using testing::HasSubstr;
using Behaviour = CLoopbackPrinter::Behaviour;

namespace {

constexpr std::chrono::milliseconds kShortTimeout{300};
constexpr std::string_view kZpl = "^XA^FO20,20^A0N,30,30^FDSN0001^FS^XZ";
const label::LabelDocument kLabel{label::DocumentFormat::Zpl, std::string(kZpl)};

// Wraps each frame in STX and ETX followed by CRLF; the third frame is always the same.
std::string Frames(const char* first, const char* second) {
  return std::string("\x02") + first + "\x03\r\n\x02" + second + "\x03\r\n\x02" + "1234,0\x03\r\n";
}

}  // namespace

TEST(HostStatus, TellsReadyFromEachFaultAndRefusesWhatItCannotRead) {
  struct Case {
    std::string Answer;
    std::optional<PrinterState> State;
  };
  // Only the flags varied here change the state. The second field of the first frame, or the
  // fourth of the second frame, gives PaperOut; the third of the second frame gives HeadOpen; the
  // third of the first frame gives Paused. With several set, PaperOut wins. Too few fields or a
  // non-digit give nullopt, though the answer is complete.
  const Case cases[] = {
      {Frames("030,0,0,0208,000,0,0,0,000,0,0,0", "001,0,0,0,1,2,6,0,00000000,1,000"), PrinterState::Printed},
      {Frames("030,1,0,0208,000,0,0,0,000,0,0,0", "001,0,0,0,1,2,6,0,00000000,1,000"), PrinterState::PaperOut},
      {Frames("030,0,0,0208,000,0,0,0,000,0,0,0", "001,0,0,1,1,2,6,0,00000000,1,000"), PrinterState::PaperOut},
      {Frames("030,0,0,0208,000,0,0,0,000,0,0,0", "001,0,1,0,1,2,6,0,00000000,1,000"), PrinterState::HeadOpen},
      {Frames("030,0,1,0208,000,0,0,0,000,0,0,0", "001,0,0,0,1,2,6,0,00000000,1,000"), PrinterState::Paused},
      {Frames("030,1,1,0208,000,0,0,0,000,0,0,0", "001,0,1,0,1,2,6,0,00000000,1,000"), PrinterState::PaperOut},
      {Frames("030", "001,0,0,0"), std::nullopt},
      {Frames("030,x,0,0208", "001,0,0,0,1"), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(label::IsCompleteHostStatus(c.Answer));
    EXPECT_EQ(label::ReadHostStatus(c.Answer), c.State) << c.Answer;
  }
  const std::string whole = cases[0].Answer;
  // Dropping the last four characters cuts off the third frame's end, so the answer is not yet
  // complete.
  EXPECT_FALSE(label::IsCompleteHostStatus(whole.substr(0, whole.size() - 4)));
}

TEST(ZplPrinter, AReadyPrinterGetsEveryCopyOfTheLabel) {
  CLoopbackPrinter printer(Behaviour::Ready);
  CZplPrinter zpl("127.0.0.1", printer.Port(), kShortTimeout);
  const auto answer = zpl.Print(kLabel, 2);
  EXPECT_TRUE(answer.Printed()) << answer.Answer;
  // Two copies arrive as one connection carrying the label twice.
  EXPECT_THAT(printer.WaitForConnections(1, std::chrono::seconds(10)),
              testing::ElementsAre(std::string(kZpl) + std::string(kZpl)));
}

TEST(ZplPrinter, APrinterThatIsNotReadyGetsNoLabelAndEachFaultIsNamed) {
  struct Case {
    Behaviour Acts;
    PrinterState State;
    const char* Says;
  };
  const Case cases[] = {
      {Behaviour::PaperOut, PrinterState::PaperOut, "out of paper"},
      {Behaviour::HeadOpen, PrinterState::HeadOpen, "head open"},
      {Behaviour::Silent, PrinterState::Silent, "did not answer the status request before the label within 300 ms"},
  };
  for (const Case& c : cases) {
    CLoopbackPrinter printer(c.Acts);
    const auto answer = CZplPrinter("127.0.0.1", printer.Port(), kShortTimeout).Print(kLabel, 1);
    EXPECT_EQ(answer.State, c.State) << answer.Answer;
    EXPECT_THAT(answer.Answer, HasSubstr(c.Says));
    // A printer at fault receives no label at all.
    EXPECT_THAT(printer.WaitForConnections(1, std::chrono::seconds(10)), testing::IsEmpty());
  }
}

TEST(ZplPrinter, AConnectionClosedMidLabelOrNoPrinterAtAllIsAFault) {
  CLoopbackPrinter printer(Behaviour::CloseMidLabel);
  const auto cut = CZplPrinter("127.0.0.1", printer.Port(), kShortTimeout).Print(kLabel, 1);
  EXPECT_EQ(cut.State, PrinterState::Cut) << cut.Answer;
  EXPECT_THAT(cut.Answer, HasSubstr("closed the connection"));

  // The loopback printer is destroyed at the end of the block, so its port is one where no printer
  // answers for the second print.
  int closedPort;
  {
    CLoopbackPrinter gone(Behaviour::Ready);
    closedPort = gone.Port();
  }
  const auto none = CZplPrinter("127.0.0.1", closedPort, kShortTimeout).Print(kLabel, 1);
  EXPECT_EQ(none.State, PrinterState::Silent);
  EXPECT_THAT(none.Answer, HasSubstr("cannot be reached"));
}
