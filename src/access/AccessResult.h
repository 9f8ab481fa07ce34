#pragma once

#include <string>
#include <utility>

#include "sys/Expected.h"

namespace lock {

// Why a call on the engineer lock or the engineer file failed, so that a caller can act on the
// kind and show the message.
enum class AccessErrorKind {
  WrongCredentials,        // an unknown name or a wrong password: the two are never told apart
  Throttled,               // too many wrong answers in a row; refused without checking for a while
  NobodyCanUnlock,         // the engineer file cannot be trusted or read, or names no engineer
  NoLock,                  // there is no engineer file: the station has no lock to open
  Malformed,               // the engineer file's text breaks its format (the message names the line)
  OperatorIdEmpty,         // an operator id of nothing but spaces
  OperatorIdTooLong,       // more than COperatorSignIn::kMaxIdLength characters
  OperatorIdNotPrintable,  // a control character, or bytes that are not UTF-8
};

// One failure: its kind and the message an engineer or a log reads (English).
struct AccessError {
  AccessErrorKind Kind;
  std::string Message;
};

// A call's value, or the AccessError that says why there is none (see sys::Expected).
template <typename T>
using Result = sys::Expected<T, AccessError>;

inline AccessError Failure(AccessErrorKind kind, std::string message) { return AccessError{kind, std::move(message)}; }

}  // namespace lock
