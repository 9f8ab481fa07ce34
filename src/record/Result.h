#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace record {

// What kind of failure a call on the production record met, so that a caller can act on the
// kind and show the message.
enum class ErrorKind {
  Refused,      // the record's rules do not allow the call: a job in the wrong state, a malformed value,
                // no pool, a recovery still owed
  Unreachable,  // the record could not be reached or did not take the write: a server gone, a full disk,
                // an I/O error, a lock held by another connection for too long
  Damaged,      // the record does not read as a production record should: broken file, missing table
  ReadOnly,     // the record is open for reading only, or its file or database cannot be written
  Conflict,     // a value is issued to or held by another job or station
};

// One failure: its kind and the message an operator or a log reads (English, naming the record).
struct RecordError {
  ErrorKind Kind;
  std::string Message;
};

// A call's value, or why there is none. value() and operator* only on success, error() only on
// failure (breaking that is a programming fault: value() throws std::bad_variant_access).
// Marked [[nodiscard]] as a class: a call that returns one is always checked. Any thread; not
// synchronised itself.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(RecordError error) : state_(std::in_place_index<1>, std::move(error)) {}

  explicit operator bool() const { return state_.index() == 0; }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const RecordError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, RecordError> state_;
};

// A call with nothing to return: success, or why it failed.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(RecordError error) : error_(std::move(error)) {}

  explicit operator bool() const { return !error_; }
  const RecordError& error() const { return error_.value(); }

 private:
  std::optional<RecordError> error_;
};

// The failure of a call, to return as any Result.
inline RecordError Failure(ErrorKind kind, std::string message) { return RecordError{kind, std::move(message)}; }

}  // namespace record
