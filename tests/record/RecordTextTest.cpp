#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "items/ItemTable.h"
#include "record/CsvText.h"
#include "record/JobColumns.h"
#include "record/JobRowText.h"
#include "record/JsonText.h"
#include "record/UtcTime.h"
#include "record/ValueForm.h"

namespace {

using record::NormalValue;

TEST(ValueForm, NormalFormsPerItem) {
  struct Case {
    ItemId Item;
    const char* Input;
    const char* Normal;
  };
  const Case cases[] = {
      {ItemId::WM, "00112233445a", "00112233445A"},
      {ItemId::WM, "00:11:22:33:44:5a", "00112233445A"},
      {ItemId::BM, "00-11-22-33-44-5A", "00112233445A"},
      {ItemId::LM, "aabbccddeeff", "AABBCCDDEEFF"},
      // Not a MAC: kept as written, so it can never equal a real one by accident.
      {ItemId::WM, "00:11-22:33:44:5A", "00:11-22:33:44:5A"},
      {ItemId::WM, "0011223344", "0011223344"},
      {ItemId::WM, "00112233445G", "00112233445G"},
      {ItemId::WM, "0:11:22:33:44:5A", "0:11:22:33:44:5A"},
      // Serial number: exactly as written.
      {ItemId::DS, "sn00ab:cd", "sn00ab:cd"},
      {ItemId::DS, "aabbccddeeff", "aabbccddeeff"},
      // IMEI: its 14-digit body, given with or without its check digit; else as written.
      {ItemId::IM, "490154203237518", "49015420323751"},
      {ItemId::IM, "49015420323751", "49015420323751"},
      {ItemId::IM, "490154203237519", "490154203237519"},
      {ItemId::IM, " 490154203237518", " 490154203237518"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalValue(c.Item, c.Input), c.Normal) << c.Input;
  EXPECT_FALSE(record::MacNormalForm(""));
  EXPECT_FALSE(record::MacNormalForm("00 11 22 33 44 55"));
}

// The one validity rule of every value a job hands the record: any value with white space
// or a control character, a MAC that names no single device, an IMEI whose check digit is
// wrong, is refused, so no backend stores it.
TEST(ValueForm, ValueProblemRefusesEveryMalformedValue) {
  struct Case {
    ItemId Item;
    const char* Value;
    const char* Problem;  // empty: a value
  };
  const Case cases[] = {
      {ItemId::DS, "QDX000001", ""},
      {ItemId::DS, "序列号-01", ""},
      {ItemId::DS, "", "the sn value is empty"},
      {ItemId::DS, "QDX000001\r", "the sn value \"QDX000001\\x0D\" holds white space or a control character"},
      {ItemId::DS, "QDX 000001", "holds white space"},
      {ItemId::DS,
       "QDX\xE3\x80\x80"
       "000001",
       "holds white space"},  // an ideographic space
      {ItemId::WM, "00:11:22:33:44:5a", ""},
      {ItemId::WM, "011122334455", "is not a MAC address"},
      {ItemId::WM, "00112233445", "is not a MAC address"},
      {ItemId::IM, "490154203237518", ""},
      {ItemId::IM, "49015420323751", ""},
      {ItemId::IM, "490154203237519", "is not an IMEI"},
      {ItemId::IM, "4901542032375", "is not an IMEI"},
  };
  for (const auto& c : cases) {
    const std::string problem = record::ValueProblem(c.Item, c.Value);
    if (std::string(c.Problem).empty()) {
      EXPECT_EQ(problem, "") << c.Value;
    } else {
      EXPECT_NE(problem.find(c.Problem), std::string::npos) << c.Value << ": " << problem;
    }
  }
}

TEST(CsvText, QuotesOnlyWhatRfc4180Requires) {
  EXPECT_EQ(csv::Field("plain text é"), "plain text é");
  EXPECT_EQ(csv::Field("a,b"), "\"a,b\"");
  EXPECT_EQ(csv::Field("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(csv::Field("two\nlines"), "\"two\nlines\"");
  EXPECT_EQ(csv::Field("cr\r"), "\"cr\r\"");
  EXPECT_EQ(csv::Field(""), "");
  EXPECT_EQ(csv::Line({"a", "", "b,c"}), "a,,\"b,c\"\r\n");
}

// A scanned or typed value a spreadsheet would take for a formula opens as text.
TEST(CsvText, AFieldASpreadsheetWouldRunOpensAsText) {
  const std::pair<const char*, const char*> cases[] = {
      {"=2+5", "\"'=2+5\""},         {"+cmd|'/c calc'!A0", "\"'+cmd|'/c calc'!A0\""},
      {"-2+3", "\"'-2+3\""},         {"@SUM(1,2)", "\"'@SUM(1,2)\""},
      {"\t=1", "\"'\t=1\""},         {"\r=1", "\"'\r=1\""},
      {"=\"x\"", "\"'=\"\"x\"\"\""}, {"SN=1+2", "SN=1+2"},
      {"'quoted", "'quoted"},
  };
  for (const auto& [field, written] : cases) EXPECT_EQ(csv::Field(field), written) << field;
}

TEST(JsonText, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(json::Quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(json::Quoted("\n\r\t\b\f"), "\"\\n\\r\\t\\b\\f\"");
  EXPECT_EQ(json::Quoted(std::string("\x01\x1f", 2)), "\"\\u0001\\u001f\"");
  EXPECT_EQ(json::Quoted(std::string("nul\0x", 5)), "\"nul\\u0000x\"");
  EXPECT_EQ(json::Quoted("Ümlaut ☃"), "\"Ümlaut ☃\"");
}

TEST(UtcTime, FormatsWithMillisecondsAndSortsAsText) {
  EXPECT_EQ(utctime::FormatIso(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(utctime::FormatIso(1714566896789), "2024-05-01T12:34:56.789Z");
  EXPECT_EQ(utctime::FormatIso(951782400000 + 5), "2000-02-29T00:00:00.005Z");
  EXPECT_LT(utctime::FormatIso(999), utctime::FormatIso(1000));
  EXPECT_LT(utctime::FormatIso(9'999'999'999), utctime::FormatIso(10'000'000'000));
}

TEST(UtcTime, ParsesDatesAndTimesAndRefusesTheRest) {
  struct Case {
    const char* Text;
    std::optional<int64_t> Ms;
  };
  const Case cases[] = {
      {"2024-05-01", 1714521600000},
      {"2024-05-01T12:34", 1714566840000},
      {"2024-05-01 12:34:56", 1714566896000},
      {"2024-05-01T12:34:56.789Z", 1714566896789},
      {"2024-05-01T12:34:56.7", 1714566896700},
      {"2000-02-29", 951782400000},
      {"2023-02-29", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-05-01T24:00", std::nullopt},
      {"2024-05-01T12:34:56.", std::nullopt},
      {"2024-05-01T12", std::nullopt},
      {"2024-5-1", std::nullopt},
      {"2024-05-01x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(utctime::ParseIso(c.Text), c.Ms) << c.Text;
  EXPECT_TRUE(utctime::IsDateOnly("2024-05-01"));
  EXPECT_FALSE(utctime::IsDateOnly("2024-05-01T00:00"));
}

record::JobRow SampleRow() {
  record::JobRow row;
  row.Id = 7;
  row.Station = "Line 1, \"east\"";
  row.Operator = "Zoë \"7\"";
  row.Kind = record::JobKind::Write;
  row.Result = record::JobResult::Fail;
  row.Started = "2024-05-01T12:00:00.000Z";
  row.Finished = "2024-05-01T12:00:01.500Z";
  row.ElapsedMs = 1500;
  row.Detail = "Write BtMac failed.\nretry";
  row.Values[1] = record::JobValue{ItemId::WM, "00112233445A", ItemSource::Auto, record::ValueState::Written, {}};
  row.Values[2] = record::JobValue{ItemId::BM, "0A0000000001", ItemSource::Input, record::ValueState::Reserved,
                                   record::ValueNote::Rework};
  return row;
}

TEST(JobColumns, ExportColumnsAreNamedOnceInTheirOrder) {
  std::vector<std::string> names;
  for (const auto& column : record::kJobColumns) names.push_back(record::JobColumnName(column));
  EXPECT_EQ(names, (std::vector<std::string>{"job", "station", "operator", "started", "finished", "kind", "result",
                                             "elapsed_ms", "sn", "wifi_mac", "bt_mac", "lan_mac", "imei", "detail"}));
  // Each value column holds its own item's value.
  const auto row = SampleRow();
  for (const auto& column : record::kJobColumns) {
    if (column.Field != record::JobField::Value) continue;
    const auto& value = row.Values[ItemIndex(column.Item)];
    EXPECT_EQ(record::JobColumnText(row, column), value ? value->Value : "") << record::JobColumnName(column);
  }
}

TEST(RecordTypes, ItemKeysAreTheItemTablesAndParseBack) {
  for (const ItemInfo& info : ItemTable()) {
    EXPECT_EQ(record::ItemKey(info.Id), info.Key);
    EXPECT_EQ(record::ItemFromKey(info.Key), info.Id) << info.Key;
  }
  for (const char* unknown : {"", "SN", "wifi mac", "mac"})
    EXPECT_EQ(record::ItemFromKey(unknown), std::nullopt) << unknown;
}

TEST(JobRowText, CsvLineHasTheHeaderColumnsInOrder) {
  EXPECT_EQ(record::CsvHeaderLine(),
            "job,station,operator,started,finished,kind,result,elapsed_ms,sn,wifi_mac,bt_mac,lan_mac,imei,detail\r\n");
  EXPECT_EQ(
      record::CsvLine(SampleRow()),
      "7,\"Line 1, \"\"east\"\"\",\"Zoë \"\"7\"\"\",2024-05-01T12:00:00.000Z,2024-05-01T12:00:01.500Z,write,fail,1500,,"
      "00112233445A,0A0000000001,,,\"Write BtMac failed.\nretry; bt_mac rework\"\r\n");

  record::JobRow running;
  running.Id = 8;
  running.Kind = record::JobKind::Read;
  running.Recovered = true;
  EXPECT_EQ(record::CsvLine(running), "8,,,,,read,,,,,,,,recovered\r\n");
  EXPECT_NE(record::JsonObject(running).find("\"operator\":null,"), std::string::npos);
}

TEST(JobRowText, JsonObjectNamesEveryField) {
  EXPECT_EQ(
      record::JsonObject(SampleRow()),
      "{\"job\":7,\"station\":\"Line 1, \\\"east\\\"\",\"operator\":\"Zoë "
      "\\\"7\\\"\",\"started\":\"2024-05-01T12:00:00.000Z\","
      "\"finished\":\"2024-05-01T12:00:01.500Z\",\"kind\":\"write\",\"result\":\"fail\",\"elapsed_ms\":1500,"
      "\"detail\":\"Write BtMac failed.\\nretry; bt_mac rework\",\"recovered\":false,"
      "\"wifi_mac\":\"00112233445A\",\"bt_mac\":\"0A0000000001\",\"values\":{"
      "\"wifi_mac\":{\"value\":\"00112233445A\",\"source\":\"auto\",\"state\":\"written\",\"note\":\"\"},"
      "\"bt_mac\":{\"value\":\"0A0000000001\",\"source\":\"input\",\"state\":\"reserved\",\"note\":\"rework\"}}}");
}

}  // namespace
