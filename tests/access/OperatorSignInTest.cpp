/*
 * Tests operator sign-in. OperatorIdFrom trims and checks a typed id. COperatorSignIn keeps one
 * signed-in operator and signs that operator out after an idle time measured on a clock the test
 * moves. It tells a listener of each sign-in and sign-out. The fixture records every event in
 * heard, so a test can compare the whole sequence at its end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/OperatorSignIn.h"

namespace {

using namespace lock;
using namespace std::chrono_literals;

// A sign-in with a clock that moves only when told, and the trail its listener heard.
class OperatorSignInTest : public ::testing::Test {
 protected:
  OperatorSignInTest() {
    // Appends each event with its id, in the order the sign-in emits them.
    signIn.SetListener([this](OperatorEvent event, const std::string& id) { heard.push_back({event, id}); });
  }
  struct Heard {
    OperatorEvent Event;
    std::string Id;
    bool operator==(const Heard&) const = default;
  };

  std::chrono::steady_clock::time_point now{std::chrono::hours(100)};
  // Ten minutes of idle time. The clock lambda returns the fixture's now, so advancing now is all
  // it takes for time to pass.
  COperatorSignIn signIn{10min, [this] { return now; }};
  std::vector<Heard> heard;
};

TEST(OperatorId, IsTrimmedPrintableAndAtMost64Characters) {
  struct Case {
    std::string Typed;
    std::string Id;  // empty: refused
    std::optional<AccessErrorKind> Refusal;
  };
  // 64 characters of two bytes each: 128 bytes that still fit the limit, because the limit counts
  // characters.
  const std::string sixtyFourUmlauts = [] {
    std::string text;
    for (int i = 0; i < 64; ++i) text += "\xC3\xBC";  // ü: two bytes, one character
    return text;
  }();
  // Surrounding spaces and "\r\n" are trimmed before the checks, so whitespace alone counts as
  // empty. Inside the id, a tab, NUL, escape, DEL, a C1 control and bytes that are not valid UTF-8
  // are all refused as not printable.
  const Case cases[] = {
      {"A1234", "A1234", std::nullopt},
      {"  badge 0042\r\n", "badge 0042", std::nullopt},
      {"Zoë Lü", "Zoë Lü", std::nullopt},
      {sixtyFourUmlauts, sixtyFourUmlauts, std::nullopt},
      {std::string(64, 'x'), std::string(64, 'x'), std::nullopt},
      {std::string(65, 'x'), "", AccessErrorKind::OperatorIdTooLong},
      {sixtyFourUmlauts + "u", "", AccessErrorKind::OperatorIdTooLong},
      {"", "", AccessErrorKind::OperatorIdEmpty},
      {" \t \r\n", "", AccessErrorKind::OperatorIdEmpty},
      {"ab\tcd", "", AccessErrorKind::OperatorIdNotPrintable},
      {std::string("ab\0cd", 5), "", AccessErrorKind::OperatorIdNotPrintable},
      {"ab\x1B[2Jcd", "", AccessErrorKind::OperatorIdNotPrintable},
      {"ab\x7F", "", AccessErrorKind::OperatorIdNotPrintable},
      {"\xC2\x85next", "", AccessErrorKind::OperatorIdNotPrintable},  // a C1 control
      {"bad\xFF\xFEutf8", "", AccessErrorKind::OperatorIdNotPrintable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    const Result<std::string> id = OperatorIdFrom(c.Typed);
    if (!c.Refusal) {
      // id.error() is streamed only when the assertion fails, so it is never read from a
      // successful result.
      ASSERT_TRUE(id) << id.error().Message;
      EXPECT_EQ(*id, c.Id);
    } else {
      ASSERT_FALSE(id);
      EXPECT_EQ(id.error().Kind, *c.Refusal);
      EXPECT_FALSE(id.error().Message.empty());
    }
  }
}

TEST_F(OperatorSignInTest, ASignInHandsOverAndARefusedOneKeepsTheOperatorSignedIn) {
  EXPECT_EQ(signIn.Current(), "");
  ASSERT_TRUE(signIn.SignIn(" anna "));
  const auto annaSince = now;
  now += 1min;
  // Spaces alone are refused, and the operator already signed in keeps both Id and Since.
  EXPECT_FALSE(signIn.SignIn("   "));
  EXPECT_EQ(signIn.Status().Id, "anna");
  EXPECT_EQ(signIn.Status().Since, annaSince);
  // Signing in over another operator signs that one out first, so the listener hears SignedOut for
  // the first before SignedIn for the second.
  ASSERT_TRUE(signIn.SignIn("bob"));
  EXPECT_EQ(signIn.Status().Since, now);
  signIn.SignOut();
  signIn.SignOut();  // nobody left: nothing to tell
  EXPECT_EQ(signIn.Current(), "");
  const std::vector<Heard> expected = {{OperatorEvent::SignedIn, "anna"},
                                       {OperatorEvent::SignedOut, "anna"},
                                       {OperatorEvent::SignedIn, "bob"},
                                       {OperatorEvent::SignedOut, "bob"}};
  EXPECT_EQ(heard, expected);
}

TEST_F(OperatorSignInTest, IdleTimeSignsOutOnceCountingFromTheSignInOrTheLastJobsStartOrEnd) {
  ASSERT_TRUE(signIn.SignIn("anna"));
  now += 9min;
  signIn.JobStarted();  // the idle time starts again
  signIn.JobEnded();
  // Nine minutes after the job's end, 18 minutes after the sign-in, is still within the 10 min
  // limit.
  now += 9min;
  EXPECT_EQ(signIn.Current(), "anna");
  now += 1min;
  EXPECT_EQ(signIn.Current(), "");
  // The second call finds nobody signed in and emits no second IdleSignedOut.
  EXPECT_EQ(signIn.Current(), "");
  const std::vector<Heard> expected = {{OperatorEvent::SignedIn, "anna"}, {OperatorEvent::IdleSignedOut, "anna"}};
  EXPECT_EQ(heard, expected);
}

TEST_F(OperatorSignInTest, ARunningJobIsNeverSignedOutFromUnderAndItsEndStartsTheIdleTimeAgain) {
  ASSERT_TRUE(signIn.SignIn("anna"));
  signIn.JobStarted();
  // While a job runs, no amount of time signs the operator out.
  now += 3h;
  EXPECT_EQ(signIn.Current(), "anna");
  signIn.JobEnded();
  now += 9min;
  EXPECT_EQ(signIn.Current(), "anna");
  now += 1min;
  EXPECT_EQ(signIn.Current(), "");
}

TEST_F(OperatorSignInTest, NoIdleLimitKeepsTheOperatorAndAnExpiredOneIsToldBeforeTheNextSignIn) {
  ASSERT_TRUE(signIn.SignIn("anna"));
  now += 11min;
  ASSERT_TRUE(signIn.SignIn("bob"));  // anna's idle sign-out is found first
  // A limit of zero turns idle sign-out off, so a day later the operator is still signed in.
  signIn.SetIdleLimit(0min);
  now += 24h;
  EXPECT_EQ(signIn.Current(), "bob");
  // The expired operator is heard as IdleSignedOut, not SignedOut, and before the new SignedIn.
  const std::vector<Heard> expected = {
      {OperatorEvent::SignedIn, "anna"}, {OperatorEvent::IdleSignedOut, "anna"}, {OperatorEvent::SignedIn, "bob"}};
  EXPECT_EQ(heard, expected);
}

}  // namespace
