#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/DeviceHistory.h"
#include "engine/JobValues.h"
#include "items/ItemTable.h"
#include "record/ProductionRecord.h"
#include "support/RecordResults.h"
#include "support/TempDir.h"
#include "text/TextCodec.h"

namespace {

// A device whose records the test sets (an unset record is empty), in front of a fresh
// production record, with the operator's answer and the lines the history says kept.
class History : public ::testing::Test {
 protected:
  History() {
    record::OpenResult opened = record::OpenProductionRecord(Dir.File("production.db"), "test station");
    EXPECT_TRUE(opened.Record) << opened.Error;
    Record = std::move(opened.Record);
  }

  void Select(ItemId id, ItemSource source, const std::u16string& value) {
    Values[id] = value;
    Values.Sources[ItemIndex(id)] = source;
    Values.Selected |= ItemInfoOf(id).Bit;
  }

  // A job on file holding `values` from Input, with a result or (none) without one.
  int64_t FileJob(const std::vector<std::pair<ItemId, std::string>>& values, std::optional<record::JobResult> result) {
    std::vector<record::NewValue> added;
    for (const auto& [id, value] : values) added.push_back({id, value, ItemSource::Input});
    int64_t job = 0;
    EXPECT_TRUE(Took(Record->BeginWriteJob(added), job));
    for (const auto& [id, value] : values) EXPECT_TRUE(Ok(Record->MarkWritten(job, id)));
    if (result) {
      EXPECT_TRUE(Ok(Record->FinishJob(job, *result, 10, "")));
    }
    return job;
  }

  DeviceHistory Read(bool autoMode = false) {
    const HistoryCalls calls{
        [this](ItemId id) { return Device[ItemIndex(id)]; },
        [this](ItemId, const std::u16string& value, const record::IssuedHolder& holder) {
          Questions.push_back(text::ToUtf8(value) + " of job " + std::to_string(holder.Job) + " at " + holder.Station);
          return Answer;
        },
        [this](const char16_t* key, std::initializer_list<text::FormatArg>, LineStyle style) {
          Said.push_back({key, style});
        }};
    return ReadDeviceHistory(Record.get(), Values, autoMode, calls);
  }

  struct Line {
    std::u16string Key;
    LineStyle Style;
    bool operator==(const Line&) const = default;
  };

  TempDir Dir;
  std::unique_ptr<record::CProductionRecord> Record;
  JobValues Values;
  std::array<std::optional<std::u16string>, kItemCount> Device{u"", u"", u"", u"", u""};
  bool Answer = false;
  std::vector<std::string> Questions;
  std::vector<Line> Said;
};

// An Input value another device holds is written only when the operator says Yes, as a
// rework; a value the device itself holds is a rewrite and asks nothing.
TEST_F(History, AnInputValueIssuedElsewhereIsWrittenOnlyWhenTheOperatorSaysYes) {
  const int64_t issuer = FileJob({{ItemId::DS, "SN0100"}}, record::JobResult::Pass);
  const struct {
    const char* Name;
    bool Yes;
    bool DeviceHoldsIt;
    DeviceHistory::Verdict Outcome;
    record::ValueNote Note;
    std::vector<Line> Said;
  } cases[] = {
      {"No",
       false,
       false,
       DeviceHistory::Verdict::Refused,
       record::ValueNote::None,
       {{u"IDS_ERROR_VALUE_ISSUED", LINE_ERROR}}},
      {"Yes", true, false, DeviceHistory::Verdict::Write, record::ValueNote::Rework, {}},
      {"held already", false, true, DeviceHistory::Verdict::Write, record::ValueNote::Rewrite, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Select(ItemId::DS, ItemSource::Input, u"SN0100");
    Device[ItemIndex(ItemId::DS)] = c.DeviceHoldsIt ? u"SN0100" : u"";
    Answer = c.Yes;
    Questions.clear();
    Said.clear();

    const DeviceHistory history = Read();
    EXPECT_EQ(history.Outcome, c.Outcome);
    EXPECT_EQ(history.Notes[ItemIndex(ItemId::DS)], c.Note);
    const std::vector<std::string> asked{"SN0100 of job " + std::to_string(issuer) + " at test station"};
    EXPECT_EQ(Questions, c.DeviceHoldsIt ? std::vector<std::string>{} : asked);
    EXPECT_EQ(Said, c.Said);
  }
}

// A device left attached across a crash that holds part of that job's values is written with
// that job's values, never the ones prepared.
TEST_F(History, ADeviceHoldingPartOfAnInterruptedJobTakesThatJobsValues) {
  const int64_t died = FileJob({{ItemId::DS, "SN0200"}, {ItemId::WM, "0011223344AB"}}, std::nullopt);
  std::vector<record::JobRow> marked;
  ASSERT_TRUE(Took(Record->MarkInterruptedJobs(), marked));
  Select(ItemId::DS, ItemSource::Input, u"SN0200");
  Select(ItemId::LM, ItemSource::Input, u"0011223344B0");
  Device[ItemIndex(ItemId::DS)] = u"SN0200";

  const DeviceHistory history = Read();
  EXPECT_EQ(history.Outcome, DeviceHistory::Verdict::Write);
  EXPECT_EQ(history.ResumedJob, died);
  EXPECT_EQ(Values.Selected, ItemInfoOf(ItemId::DS).Bit | ItemInfoOf(ItemId::WM).Bit);
  EXPECT_EQ(Values[ItemId::WM], u"0011223344AB");
  EXPECT_TRUE(Said.empty());
}

// What was read, and only that, goes into the one run-log line: the Input items, and in
// Auto mode every item the job selects.
TEST_F(History, TellsWhatTheDeviceHeldInOneLine) {
  Select(ItemId::DS, ItemSource::Auto, u"SN0001");
  Select(ItemId::WM, ItemSource::Input, u"001122334455");
  Select(ItemId::BM, ItemSource::Auto, u"0011223344A0");
  Device[ItemIndex(ItemId::DS)] = u"SN0009";
  Device[ItemIndex(ItemId::BM)] = std::nullopt;
  const struct {
    const char* Name;
    bool Auto;
    std::string Line;
  } cases[] = {
      {"Input items", false, "Device holds: wifi_mac=-."},
      {"Auto mode", true, "Device holds: sn=SN0009, wifi_mac=-, bt_mac=unreadable."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(HeldRecordsLine(Read(c.Auto)), c.Line);
  }
  Values.Selected = ItemInfoOf(ItemId::DS).Bit;
  EXPECT_EQ(HeldRecordsLine(Read(false)), "") << "nothing read, nothing to tell";
}

TEST_F(History, WithoutARecordItFailsBeforeReadingTheDevice) {
  Select(ItemId::WM, ItemSource::Input, u"001122334455");
  const DeviceHistory history = ReadDeviceHistory(nullptr, Values, true,
                                                  {[](ItemId) -> std::optional<std::u16string> {
                                                     ADD_FAILURE() << "the device was read";
                                                     return std::nullopt;
                                                   },
                                                   {},
                                                   {}});
  EXPECT_EQ(history.Outcome, DeviceHistory::Verdict::Failed);
}

}  // namespace
