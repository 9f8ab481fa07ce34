/*
 * Checks the JSON report built from a job row and its label status. One test rebuilds the job
 * behind docs/report-example.json and expects the output to equal that file with whitespace
 * removed. It also expects docs/report-schema.json to name every member and pin the schema
 * version. The other pins the exact text for a failed job, including escaping and nulls.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "report/ReportDocument.h"
#include "support/TestPaths.h"

using record::JobRow;
using record::JobValue;

namespace {

// `json` without the white space between its tokens (strings kept as they are).
std::string Compact(const std::string& json) {
  std::string out;
  // Tracks whether the scan is inside a string, so spaces within string values survive.
  bool inString = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      out += c;
      // An escaped character is copied with its backslash, so \" does not end the string.
      if (c == '\\') out += json[++i];
      if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
      out += c;
    } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
      out += c;
    }
  }
  return out;
}

std::string ReadDoc(const std::string& name) {
  std::ifstream in(testpaths::SourceDir() + "/docs/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Put(JobRow& job, ItemId item, std::string value, ItemSource source, record::ValueNote note = {}) {
  // Each value lands at its item's index, always in the written state.
  job.Values[ItemIndex(item)] = JobValue{item, std::move(value), source, record::ValueState::Written, note, false};
}

// The job docs/report-example.json reports.
JobRow ExampleJob() {
  JobRow job;
  job.Id = 48213;
  job.Station = "LINE2-ST04";
  job.Result = record::JobResult::Pass;
  job.Started = "2026-12-13T08:41:07.215Z";
  job.Finished = "2026-12-13T08:41:10.982Z";
  job.ElapsedMs = 3767;
  job.Operator = "op-0117";
  Put(job, ItemId::DS, "QX2612130417", ItemSource::Auto);
  Put(job, ItemId::WM, "001A2B3C4D5E", ItemSource::Auto);
  Put(job, ItemId::IM, "35693803564380", ItemSource::Input, record::ValueNote::Rework);
  return job;
}

}  // namespace

TEST(ReportDocument, TheDocumentedExampleIsWhatTheStationSendsForItsJob) {
  record::LabelStatus label;
  label.Job = 48213;
  label.State = record::LabelState::Printed;
  label.Attempts = 1;
  label.Detail = "paper out";
  const std::string example = ReadDoc("report-example.json");
  ASSERT_FALSE(example.empty());
  // The document is compact JSON, so the example file is compacted before comparing.
  EXPECT_EQ(report::ReportDocument(ExampleJob(), label), Compact(example));
  // The schema names every member the document has, and the version it is at.
  const std::string schema = ReadDoc("report-schema.json");
  for (const char* member :
       {"schema_version", "id", "station", "operator", "started", "finished", "elapsed_ms", "result", "recovered",
        "values", "failure", "label", "item", "source", "note", "attempts", "detail"}) {
    // Members are looked up as quoted names, so each must appear in quotes somewhere in the
    // schema.
    EXPECT_NE(schema.find("\"" + std::string(member) + "\""), std::string::npos) << member;
  }
  // The schema's version constant must match the one the code writes, spelled with one space after
  // the colon.
  EXPECT_NE(schema.find("\"const\": " + std::to_string(report::kReportSchemaVersion)), std::string::npos);
}

TEST(ReportDocument, AFailedJobCarriesItsStepTextEscapedAndNullsWhatItLacks) {
  JobRow job;
  job.Id = 7;
  job.Station = "ST \"A\"\\1";
  job.Result = record::JobResult::Fail;
  job.Started = "2026-12-13T08:00:00.000Z";
  job.Detail = "read back \"00\"\tline\nnext\x01 end";
  Put(job, ItemId::BM, "0A0B0C0D0E0F", ItemSource::File);
  // Fields the job never set come out as null, and the BM item is reported as "bt_mac" with source
  // "file".
  EXPECT_EQ(report::ReportDocument(job, std::nullopt),
            R"({"schema_version":1,"id":7,"station":"ST \"A\"\\1","operator":null,)"
            R"("started":"2026-12-13T08:00:00.000Z","finished":null,"elapsed_ms":null,"result":"fail",)"
            R"("recovered":false,"values":[{"item":"bt_mac","value":"0A0B0C0D0E0F","source":"file",)"
            R"("state":"written","note":null}],"failure":"read back \"00\"\tline\nnext\u0001 end","label":null})");
}
