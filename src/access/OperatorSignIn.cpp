/*
 * Keeps who is signed in as operator, signs them out after idle time, and tells a listener of each
 * change. Every public call works under the mutex and collects at most one pending Change there,
 * mostly from ExpireHeld; Tell then calls the listener after the mutex is released. Running jobs
 * and lastActivity_ hold off the idle sign-out. OperatorIdFrom checks and trims a typed id before
 * SignIn stores it.
 */
#include "access/OperatorSignIn.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "text/TextCodec.h"

namespace lock {
namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n";

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kWhiteSpace);
  // Text of nothing but white space gives an empty view, which OperatorIdFrom refuses.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// C0 and C1 controls, DEL, and the replacement character that bytes which are not UTF-8
// decode to.
bool Printable(char16_t unit) { return unit >= 0x20 && !(unit >= 0x7F && unit <= 0x9F) && unit != u'\uFFFD'; }

// A pair of surrogates is one character.
size_t CharacterCount(std::u16string_view text) {
  // Counts every unit except low surrogates. "é" is one unit and one character; a character beyond
  // U+FFFF is two units and counts as one.
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char16_t unit) { return unit < 0xDC00 || unit > 0xDFFF; }));
}

}  // namespace

Result<std::string> OperatorIdFrom(std::string_view typed) {
  const std::string_view id = Trimmed(typed);
  if (id.empty()) return Failure(AccessErrorKind::OperatorIdEmpty, "an operator id cannot be empty");
  const std::u16string wide = text::FromUtf8(id);
  // Surrogate units are not controls, so characters beyond U+FFFF pass this test.
  if (!std::all_of(wide.begin(), wide.end(), Printable)) {
    return Failure(AccessErrorKind::OperatorIdNotPrintable, "an operator id holds only printable characters");
  }
  if (CharacterCount(wide) > COperatorSignIn::kMaxIdLength) {
    return Failure(AccessErrorKind::OperatorIdTooLong,
                   "an operator id has at most " + std::to_string(COperatorSignIn::kMaxIdLength) + " characters");
  }
  return std::string(id);
}

COperatorSignIn::COperatorSignIn(std::chrono::minutes idleLimit, Clock clock)
    : clock_(std::move(clock)), idleLimit_(idleLimit) {}

void COperatorSignIn::SetIdleLimit(std::chrono::minutes idleLimit) {
  std::lock_guard guard(mutex_);
  idleLimit_ = idleLimit;
}

void COperatorSignIn::SetListener(Listener listener) {
  std::lock_guard guard(mutex_);
  listener_ = std::move(listener);
}

Result<std::string> COperatorSignIn::SignIn(std::string_view typed) {
  Result<std::string> id = OperatorIdFrom(typed);
  if (!id) return id;
  std::optional<Change> handedOver;
  {
    std::lock_guard guard(mutex_);
    const TimePoint now = clock_();
    handedOver = ExpireHeld(now);
    // Signing in again, even with the same id, first tells the old id's SignedOut, or
    // IdleSignedOut when it had expired, and then the new SignedIn.
    if (!handedOver && !status_.Id.empty()) handedOver = Change{OperatorEvent::SignedOut, status_.Id};
    status_ = {*id, now};
    lastActivity_ = now;
  }
  Tell(handedOver);
  Tell(Change{OperatorEvent::SignedIn, *id});
  return id;
}

void COperatorSignIn::SignOut() {
  std::optional<Change> change;
  {
    std::lock_guard guard(mutex_);
    change = ExpireHeld(clock_());
    if (!change && !status_.Id.empty()) change = Change{OperatorEvent::SignedOut, status_.Id};
    status_ = {};
  }
  Tell(change);
}

OperatorStatus COperatorSignIn::Status() {
  std::optional<Change> change;
  OperatorStatus status;
  {
    std::lock_guard guard(mutex_);
    change = ExpireHeld(clock_());
    status = status_;
  }
  Tell(change);
  return status;
}

std::string COperatorSignIn::Current() { return Status().Id; }

void COperatorSignIn::JobStarted() {
  std::optional<Change> change;
  {
    std::lock_guard guard(mutex_);
    const TimePoint now = clock_();
    change = ExpireHeld(now);
    ++runningJobs_;
    lastActivity_ = now;
  }
  Tell(change);
}

void COperatorSignIn::JobEnded() {
  std::lock_guard guard(mutex_);
  if (runningJobs_ > 0) --runningJobs_;
  lastActivity_ = clock_();
}

std::optional<COperatorSignIn::Change> COperatorSignIn::ExpireHeld(TimePoint now) {
  // An idle limit of zero or less never expires a sign-in, and neither does a running job. The
  // idle time counts from the latest sign-in, job start or job end.
  const bool due = idleLimit_.count() > 0 && runningJobs_ == 0 && now - lastActivity_ >= idleLimit_;
  if (status_.Id.empty() || !due) return std::nullopt;
  Change change{OperatorEvent::IdleSignedOut, std::move(status_.Id)};
  status_ = {};
  return change;
}

void COperatorSignIn::Tell(const std::optional<Change>& change) {
  if (!change) return;
  Listener listener;
  {
    std::lock_guard guard(mutex_);
    // The listener is copied under the mutex and called without it. It may therefore call back
    // into this object without deadlocking on the non-recursive mutex.
    listener = listener_;
  }
  if (listener) listener(change->Event, change->Id);
}

}  // namespace lock
