/*
 * Checks SafeFormat and its narrow form SafeFormatA, which fill printf-style conversions from a
 * typed argument list and copy literally any conversion they do not know, cannot complete, or have
 * no matching argument for.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "text/SafeFormat.h"

namespace {

using text::SafeFormat;
using text::SafeFormatA;

TEST(SafeFormat, SubstitutesTheKnownConversions) {
  EXPECT_EQ(SafeFormat(u"%s written", {u"IMEI"}), u"IMEI written");
  EXPECT_EQ(SafeFormat(u"[%d]", {-42}), u"[-42]");
  EXPECT_EQ(SafeFormat(u"%02d:%03d", {7, 12}), u"07:012");
  // The -1 shown by %u and %x comes out in its 32-bit unsigned form.
  EXPECT_EQ(SafeFormat(u"%u %x", {-1, -1}), u"4294967295 ffffffff");
  EXPECT_EQ(SafeFormat(u"%04x|%4d", {255u, 42}), u"00ff|  42");
  EXPECT_EQ(SafeFormat(u"100%%", {}), u"100%");
}

TEST(SafeFormat, NumbersKeepTheirFullRange) {
  EXPECT_EQ(SafeFormat(u"%d %d", {LLONG_MIN, ULLONG_MAX}), u"-9223372036854775808 18446744073709551615");
  // Zero padding goes after the minus sign, and the width of 5 counts the sign.
  EXPECT_EQ(SafeFormat(u"%05d", {-42}), u"-0042");
  EXPECT_EQ(SafeFormat(u"%5s|", {u"ab"}), u"   ab|");
}

TEST(SafeFormat, AnythingItCannotFillIsCopiedLiterally) {
  EXPECT_EQ(SafeFormat(u"%s and %s", {u"A"}), u"A and %s");           // no argument left
  // Only %d is filled; the rest, %n included, are copied as they stand.
  EXPECT_EQ(SafeFormat(u"%d%n%p%ls%-d", {1, 2, 3}), u"1%n%p%ls%-d");  // %n writes nothing, unknown ones stay
  EXPECT_EQ(SafeFormat(u"50%", {1}), u"50%");                         // lone % at the end
  EXPECT_EQ(SafeFormat(u"%02", {1}), u"%02");                         // conversion cut off
  EXPECT_EQ(SafeFormat(u"%9999d", {1}), u"%9999d");                   // absurd width
}

TEST(SafeFormat, AMismatchedArgumentIsUsedUpWithoutBeingShown) {
  // The text goes with the first conversion, the number with the second: both mismatch.
  EXPECT_EQ(SafeFormat(u"%d/%s", {u"text", 5}), u"%d/%s");
  // The text is used up by %d, which stays literal, so x fills %s and 3 fills the last %d.
  EXPECT_EQ(SafeFormat(u"%d %s %d", {u"text", u"x", 3}), u"%d x 3");
}

TEST(SafeFormat, SurplusArgumentsAreIgnored) { EXPECT_EQ(SafeFormat(u"plain", {1, u"x"}), u"plain"); }

TEST(SafeFormat, NarrowVariantBehavesTheSame) {
  const std::string name = "IMEI";
  EXPECT_EQ(SafeFormatA("%s=%015d %n%%", {name, 35}), "IMEI=000000000000035 %n%");
  // A null pointer argument prints as nothing, and the second %s has no argument left.
  EXPECT_EQ(SafeFormatA("%s %s", {static_cast<const char*>(nullptr)}), " %s");
}

}  // namespace
