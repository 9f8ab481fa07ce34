/*
 * Tests the helpers that make a PostgreSQL connection URI fit to show, and that judge a station's
 * configured record location. Password removal is checked over userinfo, password and sslpassword
 * keys and percent-encoded keys, while the rest must read back as the same connection, even if
 * spelled differently. URIs libpq cannot parse are withheld entirely. A configured URI holding a
 * password is refused with a pointer to ~/.pgpass. TransportCaution must stay quiet only for local
 * sockets, loopback hosts or verify-full.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "record/ServerUri.h"

namespace {

using record::ConfiguredUriProblem;
using record::TransportCaution;
using record::UriHasPassword;
using record::UriWithoutPassword;
using ::testing::HasSubstr;
using ::testing::Not;

// Every spelling of a password that libpq accepts stays out of what is shown, and the rest
// of the URI reads back as the same connection.
TEST(ServerUri, NoSpellingOfAPasswordIsShown) {
  struct Case {
    const char* Uri;
    const char* Shown;
    bool HasPassword;
  };
  const Case cases[] = {
      {"postgresql://quendrix:s3cretPW@/line3", "postgresql://quendrix@/line3", true},
      {"postgresql://ann:s3cret@db:5432/line?password=s3cret&sslmode=require",
       "postgresql://ann@db:5432/line?sslmode=require", true},
      // A "?" in the password: the user part runs to the "@".
      {"postgresql://quendrix:s3c?ret@db/line3", "postgresql://quendrix@db/line3", true},
      // A percent-encoded keyword is still the password.
      {"postgresql://db/line3?pass%77ord=s3cret", "postgresql://db/line3", true},
      {"postgres://db/line3?sslpassword=s3cret&sslmode=verify-full", "postgresql://db/line3?sslmode=verify-full", true},
      {"postgresql:///line?host=/tmp/pg%20s&port=5433&user=quendrix",
       "postgresql://quendrix@/line?host=/tmp/pg%20s&port=5433", false},
      {"postgresql://[::1]:5433/db?connect_timeout=3", "postgresql://[::1]:5433/db?connect_timeout=3", false},
      {"postgresql://a:1,b:2/db", "postgresql:///db?host=a,b&port=1,2", false},
      {"postgresql://us%40er@db/line", "postgresql://us%40er@db/line", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Uri);
    EXPECT_EQ(UriWithoutPassword(c.Uri), c.Shown);
    // The last case has "%40" in the user name but no ":" after it, so it holds no password and
    // reads back unchanged.
    EXPECT_EQ(UriHasPassword(c.Uri), c.HasPassword);
  }
}

// A URI libpq cannot parse may hold a password anywhere: none of it is shown.
TEST(ServerUri, AUriThatCannotBeReadIsNotShownAtAll) {
  // One URI fails on an unknown parameter, the other on a bad percent escape in its password;
  // checking for "s3" catches any fragment of the password.
  for (const char* uri : {"postgresql://u:s3cret@db/line?nosuch=1", "postgresql://u:s3%zzret@db/line"}) {
    SCOPED_TRACE(uri);
    EXPECT_THAT(UriWithoutPassword(uri), Not(HasSubstr("s3")));
    // An unreadable URI counts as holding a password, since none can be ruled out.
    EXPECT_TRUE(UriHasPassword(uri));
    const auto problem = ConfiguredUriProblem(uri);
    ASSERT_TRUE(problem);
    EXPECT_THAT(*problem, AllOf(HasSubstr("cannot be read"), Not(HasSubstr("s3"))));
  }
}

TEST(ServerUri, AStationRefusesAPasswordInItsSettings) {
  // A plain file path passes, as does a URI with no password.
  EXPECT_FALSE(ConfiguredUriProblem("/var/lib/quendrix/production.db"));
  EXPECT_FALSE(ConfiguredUriProblem("postgresql://quendrix@db/line3?sslmode=verify-full"));
  const auto problem = ConfiguredUriProblem("postgresql://quendrix:s3cret@db/line3");
  ASSERT_TRUE(problem);
  // The problem points to ~/.pgpass and quotes the URI with the password already taken out.
  EXPECT_THAT(*problem,
              AllOf(HasSubstr("~/.pgpass"), HasSubstr("postgresql://quendrix@db/line3"), Not(HasSubstr("s3cret"))));
}

TEST(ServerUri, OnlyAVerifiedOrLocalConnectionGoesWithoutCaution) {
  struct Case {
    const char* Host;
    const char* SslMode;
    bool Cautioned;
  };
  // Socket directories ("/..." and "@abstract") and loopback hosts need no caution whatever the
  // sslmode. Elsewhere only verify-full goes without one: verify-ca still cautions, and an empty
  // sslmode counts as unchecked.
  const Case cases[] = {
      {"/run/postgresql", "prefer", false},
      {"@abstract", "disable", false},
      {"localhost", "disable", false},
      {"127.0.0.1", "prefer", false},
      {"::1", "prefer", false},
      {"db.line3", "verify-full", false},
      {"db.line3", "prefer", true},
      {"db.line3", "require", true},
      {"10.0.0.5", "verify-ca", true},
      {"db.line3", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Host) + " " + c.SslMode);
    const auto caution = TransportCaution(c.Host, c.SslMode);
    EXPECT_EQ(caution.has_value(), c.Cautioned);
    if (caution) {
      // The caution names the host and points to verify-full.
      EXPECT_THAT(*caution, AllOf(HasSubstr(c.Host), HasSubstr("verify-full")));
    }
  }
}

}  // namespace
