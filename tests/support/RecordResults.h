#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "record/Result.h"

// A record call's outcome as an assertion: a failure carries the call's own message, so that
// EXPECT_TRUE(Ok(record.MarkWritten(job, item))) says why the record refused. A value, if
// any, is not looked at.
template <typename T>
testing::AssertionResult Ok(const record::Result<T>& result) {
  if (result) return testing::AssertionSuccess();
  return testing::AssertionFailure() << result.error().Message;
}

// The same for a call with a value, which goes into `value` when the call succeeded (and
// `value` is left as it was when it failed).
template <typename T, typename U>
testing::AssertionResult Took(record::Result<T> result, U& value) {
  if (!result) return testing::AssertionFailure() << result.error().Message;
  value = std::move(result).value();
  return testing::AssertionSuccess();
}

// The message of a call that failed; empty when it succeeded.
template <typename T>
std::string FailureOf(const record::Result<T>& result) {
  return result ? std::string() : result.error().Message;
}

// The kind of a call's failure; nothing when it succeeded.
template <typename T>
std::optional<record::ErrorKind> KindOf(const record::Result<T>& result) {
  if (result) return std::nullopt;
  return result.error().Kind;
}
