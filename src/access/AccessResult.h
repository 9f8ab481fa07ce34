#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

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

// A call's value, or why there is none: value() only on success, error() only on failure
// (breaking that throws std::bad_variant_access). Always checked ([[nodiscard]] as a class).
// Any thread; not synchronised itself.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(AccessError error) : state_(std::in_place_index<1>, std::move(error)) {}

  explicit operator bool() const { return state_.index() == 0; }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }
  const AccessError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, AccessError> state_;
};

// A call with nothing to return: success, or why it failed.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(AccessError error) : error_(std::move(error)) {}

  explicit operator bool() const { return !error_; }
  const AccessError& error() const { return error_.value(); }

 private:
  std::optional<AccessError> error_;
};

inline AccessError Failure(AccessErrorKind kind, std::string message) { return AccessError{kind, std::move(message)}; }

}  // namespace lock
