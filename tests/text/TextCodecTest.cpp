#include <gtest/gtest.h>

#include <string>

#include "text/TextCodec.h"

namespace {

using text::DecodeCp936;
using text::EncodeCp936;

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

TEST(TextCodec, ChineseTextRoundTripsThroughCodePage936) {
  const std::u16string chinese = u"\u4e2d\u6587 \u5e8f\u5217\u53f7=\u6210\u529f";
  const std::string bytes = EncodeCp936(chinese);
  EXPECT_EQ(bytes,
            Bytes({0xD6, 0xD0, 0xCE, 0xC4, ' ', 0xD0, 0xF2, 0xC1, 0xD0, 0xBA, 0xC5, '=', 0xB3, 0xC9, 0xB9, 0xA6}));
  EXPECT_EQ(DecodeCp936(bytes), chinese);
}

TEST(TextCodec, EverySingleByteSurvivesDecodeAndEncode) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    const std::u16string decoded = DecodeCp936(one);
    ASSERT_EQ(decoded.size(), 1u) << byte;
    EXPECT_EQ(EncodeCp936(decoded), one) << byte;
    if (byte < 0x80) {
      EXPECT_EQ(decoded[0], byte);
    }
  }
  EXPECT_EQ(DecodeCp936(Bytes({0x80})), u"\u20ac");
  EXPECT_EQ(DecodeCp936(Bytes({0xFF})), u"\xdcff");
  EXPECT_EQ(DecodeCp936(Bytes({0x81})), u"\xdc81");
}

TEST(TextCodec, EveryDoubleByteSequenceSurvivesDecodeAndEncode) {
  std::string all;
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int trail = 0; trail <= 0xFF; ++trail) {
      const std::string pair = Bytes({lead, trail});
      ASSERT_EQ(EncodeCp936(DecodeCp936(pair)), pair) << lead << " " << trail;
      all += pair;
    }
  }
  EXPECT_EQ(EncodeCp936(DecodeCp936(all)), all);
}

TEST(TextCodec, InvalidAndTruncatedSequencesAreEscapedByteByByte) {
  struct Case {
    std::string bytes;
    std::u16string decoded;
  } cases[] = {
      {Bytes({0xD6}), u"\xdcd6"},                               // lead byte at the end
      {Bytes({'a', 0xD6, 0xD0, 0xD6}), u"a\u4e2d\xdcd6"},       // truncated after a whole character
      {Bytes({0x81, 0x20}), u"\xdc81 "},                        // trail byte outside the trail range
      {Bytes({0x81, 0x7F}), u"\xdc81\x7f"},                     // 0x7F is never a trail byte
      {Bytes({0xFF, 0xFE}), u"\xdcff\xdcfe"},                   // a UTF-16 byte-order mark is just bytes
      {Bytes({0xD6, '\n', 0xD0}), u"\xdcd6\n\xdcd0"},           // a line feed never ends up inside a character
      {Bytes({0, 0xD6, 0}), std::u16string(u"\0\xdcd6\0", 3)},  // zero bytes are text like any other
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeCp936(c.bytes), c.decoded);
    EXPECT_EQ(EncodeCp936(DecodeCp936(c.bytes)), c.bytes);
  }
}

// The writer asks before it puts a syntax byte after a text; the answer must be what the
// reader then does with the bytes, for every byte a text can end in.
TEST(TextCodec, JoinsNextTellsWhetherTheReaderWouldJoinTheBytes) {
  for (int last = 0; last <= 0xFF; ++last) {
    for (char next : {']', '=', '\r', '\n', ' ', '@', 'A'}) {
      const std::u16string text = u"Z" + DecodeCp936(std::string(1, static_cast<char>(last)));
      const bool joined = DecodeCp936(EncodeCp936(text) + next) != text + static_cast<char16_t>(next);
      EXPECT_EQ(text::Cp936JoinsNext(text, next), joined) << last << " " << next;
    }
  }
  EXPECT_TRUE(text::Cp936JoinsNext(u"Z\xdcbf", ']'));
  EXPECT_FALSE(text::Cp936JoinsNext(u"Z\xdcbf", '=')) << "= is no trail byte";
  EXPECT_FALSE(text::Cp936JoinsNext(u"\u6210", ']')) << "a whole character";
  EXPECT_FALSE(text::Cp936JoinsNext(u"", ']'));
}

TEST(TextCodec, UnrepresentableCharactersBecomeQuestionMarks) {
  EXPECT_EQ(EncodeCp936(u"a\u0e01b"), "a?b");      // Thai
  EXPECT_EQ(EncodeCp936(u"x\U0001F600y"), "x?y");  // a surrogate pair is one character
  EXPECT_EQ(EncodeCp936(u"\xd800z"), "?z");        // lone high surrogate
  EXPECT_EQ(EncodeCp936(u"\xdc7f"), "?");          // low surrogate outside the escape range
  EXPECT_EQ(EncodeCp936(u"\xdc80\xdcff"), Bytes({0x80, 0xFF}));
}

TEST(TextCodec, Utf8ConvertsBothWays) {
  const std::u16string wide = u"A\u00e9\u4e2d\U0001F600";
  const std::string utf8 = "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
  EXPECT_EQ(text::ToUtf8(wide), utf8);
  EXPECT_EQ(text::FromUtf8(utf8), wide);
}

TEST(TextCodec, InvalidUtf8AndLoneSurrogatesBecomeReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string wide;
  } cases[] = {
      {"a\xFF"
       "b",
       u"a\ufffdb"},
      {"\xC0\xAF", u"\ufffd\ufffd"},                      // overlong "/"
      {"\xED\xA0\x80", u"\ufffd\ufffd\ufffd"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // beyond U+10FFFF
      {"\xE4\xB8", u"\ufffd\ufffd"},                      // truncated
      {"\xE4(", u"\ufffd("},
  };
  for (const Case& c : cases) EXPECT_EQ(text::FromUtf8(c.utf8), c.wide) << c.utf8;

  EXPECT_EQ(text::ToUtf8(u"a\xd800"), "a\xEF\xBF\xBD");
  EXPECT_EQ(text::ToUtf8(u"\xdc00z"), "\xEF\xBF\xBDz");
}

TEST(TextCodec, FromAsciiWidensEachByte) { EXPECT_EQ(text::FromAscii("DSWR=1"), u"DSWR=1"); }

}  // namespace
