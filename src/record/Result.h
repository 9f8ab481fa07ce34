#pragma once

#include <string>
#include <utility>

#include "sys/Expected.h"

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

// A call's value, or the RecordError that says why there is none (see sys::Expected).
template <typename T>
using Result = sys::Expected<T, RecordError>;

// The failure of a call, to return as any Result.
inline RecordError Failure(ErrorKind kind, std::string message) { return RecordError{kind, std::move(message)}; }

}  // namespace record
