/*
 * Tests label printing through a test print server: CLabelLayout turns a layout script and a job
 * row into a document, CCupsPrinter sends it to a queue over the server's socket, and CLabelSender
 * drives printing from a production record. Printed PDFs are written to a temporary directory,
 * rasterized with pdftoppm and decoded with zbarimg or dmtxread, and pdftotext checks the plain
 * text. Failure cases cover a missing queue, a queue that rejects jobs, an unreachable socket, a
 * stalled device and a stopped queue. Each test gets a fresh fixture, so the server and directory
 * start empty.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>

#include "label/CupsPrinter.h"
#include "label/LabelLayout.h"
#include "label/LabelSender.h"
#include "record/ProductionRecord.h"
#include "support/CupsServer.h"
#include "support/RecordResults.h"
#include "support/TempDir.h"

using label::CCupsPrinter;
using label::CLabelLayout;
using label::PrinterState;
using testing::HasSubstr;

namespace {

// Passed as CCupsPrinter's third argument in every test here.
constexpr std::chrono::milliseconds kTimeout{3000};
// The fourth argument bounds how long a job may take; the stall test passes 500 ms and sees that
// figure in the answer.
constexpr std::chrono::milliseconds kJobTimeout{30000};
constexpr char kQueue[] = "Tape62";

// A passed job with one value for each of the five items, stored at ItemIndex of the item.
record::JobRow PassedJob() {
  record::JobRow job;
  job.Id = 7;
  job.Station = "line-1";
  job.Result = record::JobResult::Pass;
  job.Finished = "2026-12-13T15:04:05.123Z";
  const std::pair<ItemId, const char*> values[] = {{ItemId::DS, "QX-2026-000417"},
                                                   {ItemId::WM, "0C8B95A1F0E2"},
                                                   {ItemId::BM, "0C8B95A1F0E3"},
                                                   {ItemId::LM, "0C8B95A1F0E4"},
                                                   {ItemId::IM, "35693803564380"}};
  for (const auto& [item, value] : values) job.Values[ItemIndex(item)] = record::JobValue{item, value};
  return job;
}

// Returns what the shell command writes to standard output, read until fread returns 0; standard
// error is not captured, and if popen fails the result is empty.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[512];
  for (size_t got; pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  if (pipe) ::pclose(pipe);
  return out;
}

// Drops empty lines and sorts the rest, so the order in which a decoder reports symbols does not
// matter.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

class CupsPrinterTest : public testing::Test {
 protected:
  void SetUp() override {
    // The server reports its start-up problem through Error, which stays empty when it is running.
    ASSERT_EQ(server_.Error(), "");
    ASSERT_TRUE(server_.AddQueue(kQueue)) << server_.Error();
  }

  CCupsPrinter Printer(const std::string& queue = kQueue) { return {queue, server_.Socket(), kTimeout, kJobTimeout}; }

  CCupsServer server_;
  TempDir dir_;
};

}  // namespace

// Each kind of barcode, for every item's value, printed through the queue: what the queue
// received, turned to pixels and scanned, reads as the job's values.
TEST_F(CupsPrinterTest, EveryBarcodeOfAPrintedLabelReadsBackAsTheJobsValue) {
  struct Case {
    const char* Statement;  // the mark, before its field
    const char* Reader;     // the command that decodes the page's picture
  };
  // Each mark's {Y} is replaced by a vertical position before its field is appended.
  const Case cases[] = {
      {"code128 5 {Y} 90 12", "zbarimg --raw -q"},
      {"qr 5 {Y} 24", "zbarimg --raw -q"},
      {"datamatrix 5 {Y} 24", "dmtxread -n -N 6 -m 20000"},
  };
  // Each layout field with the text its barcode must decode to; the colons form inserts a colon
  // between octets, and {imei} adds the check digit.
  const std::pair<const char*, const char*> fields[] = {
      {"{sn}", "QX-2026-000417"},
      {"{wifi_mac}", "0C8B95A1F0E2"},
      {"{wifi_mac:colons}", "0C:8B:95:A1:F0:E2"},
      {"{bt_mac:colons}", "0C:8B:95:A1:F0:E3"},
      {"{lan_mac}", "0C8B95A1F0E4"},
      {"{imei}", "356938035643809"},
  };
  for (const Case& c : cases) {
    std::string layout = "size 100 180\ntext 5 1 3 {station} job {job}\n";
    std::vector<std::string> expected;
    for (size_t i = 0; i < std::size(fields); ++i) {
      std::string mark = c.Statement;
      // Positions step by 29 from 6, so the sixth mark sits at 151, inside the label's height of
      // 180.
      mark.replace(mark.find("{Y}"), 3, std::to_string(6 + 29 * i));
      layout += mark + " " + fields[i].first + "\n";
      expected.push_back(fields[i].second);
    }
    // Sorted to match the sorted decoder output.
    std::sort(expected.begin(), expected.end());
    const auto document = CLabelLayout(layout).Document(PassedJob());
    ASSERT_TRUE(document) << document.Problem;

    // All three cases print on the same server, so each must add exactly one job.
    const size_t before = server_.Jobs().size();
    const auto answer = Printer().Print(document.Document, 1);
    ASSERT_TRUE(answer.Printed()) << answer.Answer;
    const auto jobs = server_.Jobs();
    ASSERT_EQ(jobs.size(), before + 1) << c.Statement;
    // The queue must receive the document's bytes unchanged.
    EXPECT_EQ(jobs.back().Document, document.Document.Bytes);

    dir_.Write("label.pdf", jobs.back().Document);
    // Rasterizes at 300 dpi; with -singlefile pdftoppm names its output label.png.
    ASSERT_EQ(
        std::system(("pdftoppm -r 300 -png -singlefile " + dir_.File("label.pdf") + " " + dir_.File("label")).c_str()),
        0);
    EXPECT_EQ(SortedLines(Output(std::string(c.Reader) + " " + dir_.File("label.png"))), expected) << c.Statement;
    // The text line expands {station} and {job} from the job row.
    EXPECT_THAT(Output("pdftotext " + dir_.File("label.pdf") + " -"), HasSubstr("line-1 job 7"));
  }
}

TEST_F(CupsPrinterTest, TheCopiesGoWithTheJob) {
  const auto document = CLabelLayout("size 62 29\ntext 2 2 4 {sn}").Document(PassedJob());
  ASSERT_TRUE(document) << document.Problem;
  const auto answer = Printer().Print(document.Document, 3);
  ASSERT_TRUE(answer.Printed()) << answer.Answer;
  ASSERT_EQ(server_.Jobs().size(), 1u);
  // The copy count travels as an attribute of a single job rather than as repeated jobs.
  EXPECT_EQ(server_.Jobs()[0].Copies, 3);
}

TEST_F(CupsPrinterTest, AQueueThatIsMissingOrRefusesJobsOrAServerThatIsGoneIsAFaultThatPrintsNothing) {
  const label::LabelDocument document{label::DocumentFormat::Pdf, "%PDF-1.5\n"};
  const auto missing = Printer("NoSuchQueue").Print(document, 1);
  EXPECT_EQ(missing.State, PrinterState::Refused);
  EXPECT_EQ(missing.Answer, "the print queue NoSuchQueue does not exist");

  ASSERT_TRUE(server_.RejectJobs(kQueue, "Tape roll being changed")) << server_.Error();
  const auto rejected = Printer().Print(document, 1);
  EXPECT_EQ(rejected.State, PrinterState::Refused);
  EXPECT_THAT(rejected.Answer, HasSubstr("the print queue Tape62 takes no jobs"));

  // A socket path inside the empty temporary directory, so no server answers there.
  const auto gone = CCupsPrinter(kQueue, dir_.File("no.sock"), kTimeout, kJobTimeout).Print(document, 1);
  EXPECT_EQ(gone.State, PrinterState::Silent);
  EXPECT_THAT(gone.Answer, HasSubstr("cannot be reached"));
  // None of the three failures may leave a job at the server.
  EXPECT_TRUE(server_.Jobs().empty());
}

TEST_F(CupsPrinterTest, AJobNotDoneInTimeIsAFaultAndIsCanceledSoItNeverPrintsLater) {
  // A queue whose device never completes a job.
  ASSERT_TRUE(server_.AddQueue("Stalled", CCupsServer::Device::Stall)) << server_.Error();
  const label::LabelDocument document{label::DocumentFormat::Pdf, "%PDF-1.5\n"};
  const auto late =
      CCupsPrinter("Stalled", server_.Socket(), kTimeout, std::chrono::milliseconds(500)).Print(document, 1);
  EXPECT_EQ(late.State, PrinterState::Silent);
  EXPECT_EQ(late.Answer, "the print queue Stalled did not print the label within 500 ms");
  // No active job remains, so the late job was canceled rather than left to print.
  EXPECT_EQ(server_.ActiveJobs("Stalled"), 0);
}

namespace {

// The sender's rounds as a test waits for them.
class Rounds {
 public:
  // Records a sender state under the lock and wakes every waiter.
  void Add(const label::SenderState& state) {
    std::lock_guard lock(mutex_);
    rounds_.push_back(state);
    added_.notify_all();
  }
  // Returns the first recorded state that fits, including states recorded before the call, waiting
  // up to 60 seconds for one to arrive; on timeout it fails the test and returns a default state.
  label::SenderState WaitFor(const std::function<bool(const label::SenderState&)>& fits) {
    std::unique_lock lock(mutex_);
    std::optional<label::SenderState> found;
    // The predicate rescans the whole list on every wake-up and keeps the earliest match.
    added_.wait_for(lock, std::chrono::seconds(60), [&] {
      for (const auto& round : rounds_) {
        if (!found && fits(round)) found = round;
      }
      return found.has_value();
    });
    EXPECT_TRUE(found) << "no such round came";
    return found.value_or(label::SenderState{});
  }

 private:
  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<label::SenderState> rounds_;
};

}  // namespace

// A stopped queue keeps the label pending with the queue's reason, and takes no job meanwhile
// that would print later; once started again, the label prints once.
TEST_F(CupsPrinterTest, AStoppedQueueKeepsTheLabelPendingWithItsReasonUntilItRunsAgain) {
  auto opened = record::OpenProductionRecord(dir_.File("production.db"), "line-1");
  ASSERT_TRUE(opened.Record) << opened.Error;
  opened.Record->PrintLabels(true);
  int64_t job = 0;
  // Begins a job for the serial number, marks it written and finishes it as passed, so the record
  // has one label to print.
  ASSERT_TRUE(Took(opened.Record->BeginWriteJob({{ItemId::DS, "QX-1"}}), job));
  ASSERT_TRUE(Ok(opened.Record->MarkWritten(job, ItemId::DS)));
  ASSERT_TRUE(Ok(opened.Record->FinishJob(job, record::JobResult::Pass, 10, "")));
  ASSERT_TRUE(server_.StopQueue(kQueue, "Tape is out")) << server_.Error();

  Rounds rounds;
  label::CLabelSender::Options options;
  // Set far beyond the test's waits, so the round after the queue restarts comes from Wake rather
  // than a timed retry.
  options.RetryPause = std::chrono::hours(1);
  options.OnState = [&rounds](const label::SenderState& state) { rounds.Add(state); };
  // The sender reads the record through the given function and owns its printer and layout.
  label::CLabelSender sender([&] { return opened.Record.get(); },
                             std::make_unique<CCupsPrinter>(kQueue, server_.Socket(), kTimeout, kJobTimeout),
                             std::make_unique<CLabelLayout>("size 62 29\ncode128 2 2 50 10 {sn}"), std::move(options));
  sender.Start();
  const auto fault = rounds.WaitFor([](const label::SenderState& state) { return state.PrinterFault; });
  EXPECT_EQ(fault.Pending, 1);
  // The fault answer carries the reason the queue was stopped with.
  EXPECT_EQ(fault.Answer, "the print queue Tape62 is stopped: Tape is out");
  std::optional<record::LabelStatus> label;
  ASSERT_TRUE(Took(opened.Record->LabelOf(job), label));
  EXPECT_EQ(label->State, record::LabelState::Pending);

  ASSERT_TRUE(server_.StartQueue(kQueue)) << server_.Error();
  sender.Wake();
  rounds.WaitFor([](const label::SenderState& state) { return state.Pending == 0 && !state.PrinterFault; });
  sender.Stop();
  ASSERT_TRUE(Took(opened.Record->LabelOf(job), label));
  EXPECT_EQ(label->State, record::LabelState::Printed);
  // A single job at the server shows the stopped queue took none while the label was pending.
  EXPECT_EQ(server_.Jobs().size(), 1u);
}
