/*
 * Tests the text rules for engineer names and for the engineer file through NameProblem,
 * FormatEngineers and ParseEngineers. Names are limited by characters, not bytes. A file holds one
 * "name:hash" line per engineer and is parsed all or nothing, with the first bad line reported by
 * number.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "access/EngineerList.h"

namespace {

using namespace lock;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(EngineerName, TakesOneTo64PrintableCharactersWithoutAColon) {
  struct Case {
    std::string Name;
    const char* Problem;  // nullptr: accepted
  };
  const std::string chinese = "\xe5\xbc\xa0";  // one character, three bytes in UTF-8
  std::string sixtyFourChinese;
  // 64 of these characters take 192 bytes, yet the name is accepted, because the limit of 64
  // counts characters.
  for (int i = 0; i < 64; ++i) sixtyFourChinese += chinese;
  const Case cases[] = {
      {"anna", nullptr},
      {"Anna Berg (line 2)", nullptr},
      {std::string(64, 'a'), nullptr},
      {sixtyFourChinese, nullptr},
      {"", "empty"},
      {std::string(65, 'a'), "longer than 64"},
      {sixtyFourChinese + chinese, "longer than 64"},
      {"a:b", "':'"},
      {"anna\tberg", "control character"},
      {"anna\n", "control character"},
      {"anna\x7f", "control character"},
  };
  for (const Case& each : cases) {
    const auto problem = NameProblem(each.Name);
    if (!each.Problem) {
      // The streamed message, and so *problem, is only evaluated when the assertion fails, which
      // is exactly when problem holds a value.
      EXPECT_FALSE(problem) << each.Name << ": " << *problem;
      continue;
    }
    ASSERT_TRUE(problem) << each.Name;
    EXPECT_THAT(*problem, HasSubstr(each.Problem)) << each.Name;
    // Every refusal states the whole rule, so that the one reading it can choose a good name.
    EXPECT_THAT(*problem, HasSubstr("1 to 64 printable characters without ':' or control characters"));
  }
}

TEST(EngineerFileText, ReadsBackWhatItWrites) {
  const std::vector<Engineer> engineers = {{"anna", "$argon2id$v=19$m=8,t=1,p=1$c2FsdA$aGFzaA"},
                                           {"\xe5\xbc\xa0 wei", "$argon2id$v=19$m=8,t=1,p=1$c2FsdDI$aGFzaDI"}};
  const std::string text = FormatEngineers(engineers);
  EXPECT_EQ(text,
            "anna:$argon2id$v=19$m=8,t=1,p=1$c2FsdA$aGFzaA\n"
            "\xe5\xbc\xa0 wei:$argon2id$v=19$m=8,t=1,p=1$c2FsdDI$aGFzaDI\n");
  const auto parsed = ParseEngineers(text);
  // error() is read only when the assertion fails, that is, only when parsed holds an error.
  ASSERT_TRUE(parsed) << parsed.error().Message;
  EXPECT_EQ(*parsed, engineers);
  // The last line may lack its newline; an empty text names nobody.
  const auto unterminated = ParseEngineers("anna:$h1\nbob:$h2");
  ASSERT_TRUE(unterminated) << unterminated.error().Message;
  EXPECT_EQ(unterminated->size(), 2u);
  const auto empty = ParseEngineers("");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(EngineerFileText, RefusesTheWholeTextAtAMalformedLineAndNamesIt) {
  struct Case {
    const char* Text;
    const char* Error;
  };
  // Line numbers count from 1 and include empty lines, so the blank second line is refused for
  // having no ':'. A space or a trailing "\r" after the colon also counts as no password hash. A
  // repeated name fails at its second line.
  const Case cases[] = {
      {"anna:$h1\n\nbob:$h2\n", "line 2: no ':'"},
      {"anna:$h1\nbob\n", "line 2: no ':'"},
      {"anna:$h1\nbob:$h2\n:$h3\n", "line 3: the name is empty"},
      {"anna:\n", "line 1: no password hash"},
      {"anna:$h 1\n", "line 1: no password hash"},
      {"anna:$h1\r\n", "line 1: no password hash"},
      {"an\tna:$h1\n", "line 1: the name holds a control character"},
      {"anna:$h1\nanna:$h2\n", "line 2: the name anna comes twice"},
  };
  for (const Case& each : cases) {
    const auto parsed = ParseEngineers(each.Text);
    ASSERT_FALSE(parsed) << each.Text;
    EXPECT_EQ(parsed.error().Kind, AccessErrorKind::Malformed);
    EXPECT_THAT(parsed.error().Message, StartsWith(each.Error)) << each.Text;
    // Across every case, no message contains "$h", the prefix every hash in these texts starts
    // with.
    EXPECT_THAT(parsed.error().Message, ::testing::Not(HasSubstr("$h"))) << "a hash is never quoted";
  }
}

}  // namespace
