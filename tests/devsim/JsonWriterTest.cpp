/*
 * Checks CJsonWriter's output against exact literals. String round trips and nested documents are
 * also read back through JsonReader. The last test checks JsonReader's own strictness, with texts
 * it must refuse and one it must accept.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "JsonReader.h"
#include "command/JsonWriter.h"

namespace {

using devsim::CJsonWriter;
using namespace std::string_view_literals;

TEST(JsonWriter, EscapesWhatJsonRequiresAndKeepsUtf8) {
  struct Case {
    std::string_view Text;
    std::string_view Literal;
  };
  const Case cases[] = {
      {"plain /path/", R"("plain /path/")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\bus\)", R"("C:\\bus\\")"},
      {"a\nb\tc\rd\be\ff", R"("a\nb\tc\rd\be\ff")"},
      {"\x01\x1f\x7f", R"("\u0001\u001f\u007f")"},
      {"nul\0here"sv, R"("nul\u0000here")"},
      {"Stra\xc3\x9f"
       "e \xe4\xb8\xad \xf0\x9f\x98\x80",
       "\"Stra\xc3\x9f"
       "e \xe4\xb8\xad \xf0\x9f\x98\x80\""},
      // Bytes that are not UTF-8 would make the whole document unreadable to a parser.
      {"bad \xff byte", "\"bad \xef\xbf\xbd byte\""},
      {"cut \xe4\xb8", "\"cut \xef\xbf\xbd\xef\xbf\xbd\""},
  };
  // Streaming the input text names the failing case.
  for (const Case& c : cases) EXPECT_EQ(CJsonWriter::Quoted(c.Text), c.Literal) << c.Text;
}

TEST(JsonWriter, StringsReadBackAsWritten) {
  // Covers empty text, each character that needs escaping, control bytes, an embedded NUL kept by
  // the sv suffix, and multibyte UTF-8.
  const std::string_view texts[] = {"", "\"\\/", "\x01 tab\t line\n", "nul\0"sv, "\xe4\xb8\xad\xf0\x9f\x98\x80 \x7f"};
  for (std::string_view text : texts) {
    CJsonWriter json;
    // The same text is used as key and as value, so both of the writer's paths are read back.
    json.BeginObject().Key(text).String(text).EndObject();
    auto parsed = JsonReader::Parse(json.Text());
    ASSERT_TRUE(parsed) << json.Text();
    ASSERT_EQ(parsed->Members.size(), 1u);
    EXPECT_EQ(parsed->Members[0].first, text);
    EXPECT_EQ(parsed->Members[0].second.Text, text);
  }
}

TEST(JsonWriter, SeparatesMembersAndItemsAtEveryLevel) {
  CJsonWriter json;
  json.BeginObject().Key("empty").BeginArray().EndArray().Key("none").BeginObject().EndObject();
  json.Key("items").BeginArray().Number(1).BeginObject().Key("on").Bool(true).Key("off").Bool(false).EndObject();
  json.BeginArray().Null().Null().EndArray().String("x").EndArray();
  // The int64 minimum and the uint64 maximum must appear with all their digits; the reader's
  // double only has to parse them.
  json.Key("small").Number(std::numeric_limits<int64_t>::min());
  json.Key("large").Number(std::numeric_limits<uint64_t>::max()).EndObject();
  EXPECT_EQ(json.Text(), R"({"empty":[],"none":{},"items":[1,{"on":true,"off":false},[null,null],"x"],)"
                         R"("small":-9223372036854775808,"large":18446744073709551615})");
  EXPECT_TRUE(JsonReader::Parse(json.Text()));
}

TEST(JsonWriter, TopLevelValuesStandAlone) {
  // A lone value with no container around it is a complete document.
  EXPECT_EQ(CJsonWriter().Number(-3).Text(), "-3");
  EXPECT_EQ(CJsonWriter().BeginArray().EndArray().Text(), "[]");
  EXPECT_EQ(CJsonWriter().String("a").Text(), R"("a")");
}

// The reader must refuse what a script's parser would, or the checks above prove nothing.
TEST(JsonReader, RefusesWhatIsNotJson) {
  const std::string_view bad[] = {
      "",   "{",   R"({"a":1,})", "[1 2]", R"("tab	raw")", R"("\x")", "\"bad \xff\"", "01",
      "1.", "tru", R"({a:1})",    "[] []"};
  for (std::string_view text : bad) EXPECT_FALSE(JsonReader::Parse(text)) << text;
  auto good = JsonReader::Parse(R"( {"a":[-1.5e3,true,null],"b":"\u00e9\ud83d\ude00"} )");
  ASSERT_TRUE(good);
  EXPECT_EQ((*good)["a"].Items[0].Number, -1500);
  EXPECT_TRUE((*good)["a"].Items[1].Flag);
  EXPECT_EQ((*good)["b"].Text, "\xc3\xa9\xf0\x9f\x98\x80");
}

}  // namespace
