#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "access/AccessResult.h"

namespace lock {

// What happened to the station's operator, for whoever keeps a trail of it.
enum class OperatorEvent {
  SignedIn,       // an operator signed in (handing over from another one: SignedOut first)
  SignedOut,      // the operator signed out, or another one signed in
  IdleSignedOut,  // the idle time passed without a job or a sign-in
};

struct OperatorStatus {
  std::string Id;                                 // empty: nobody is signed in
  std::chrono::steady_clock::time_point Since{};  // when Id signed in, by the sign-in's clock
};

// Who works the station: the operator signed in by a badge scan or a typed id, since when,
// and the idle rule. Nobody is signed in at first.
//
// With an idle limit (0: never), the operator is signed out once that long passed since
// the sign-in or the last job's start or end, while no job runs: a running job is never
// signed out from under, and its end starts the idle time again. The sign-out is found by
// the next call that reads the state (Status, Current), so a window that shows it asks
// now and then. Time comes from `clock` only.
//
// Thread-safe: every member may be called from any thread (the window signs in and out,
// the job side reads the operator and brackets its jobs); one mutex guards the state. The
// listener is called after the change, outside the lock, on the thread whose call made it.
class COperatorSignIn {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Listener = std::function<void(OperatorEvent event, const std::string& id)>;

  static constexpr size_t kMaxIdLength = 64;  // characters, not bytes

  explicit COperatorSignIn(std::chrono::minutes idleLimit = std::chrono::minutes{0},
                           Clock clock = std::chrono::steady_clock::now);

  // 0 switches the idle sign-out off. Counts from the last activity, not from now.
  void SetIdleLimit(std::chrono::minutes idleLimit);
  // The one place a trail of sign-ins and sign-outs connects to; replaces any before.
  void SetListener(Listener listener);

  // Signs in `typed` without the white space around it (what a badge scanner or a person
  // typed, UTF-8), handing over from an operator signed in before. The id stored, or why
  // it cannot be one: OperatorIdEmpty, OperatorIdTooLong, OperatorIdNotPrintable; then the
  // operator signed in before stays.
  [[nodiscard]] Result<std::string> SignIn(std::string_view typed);
  // Nothing when nobody is signed in.
  void SignOut();

  // The operator now, after the idle rule.
  [[nodiscard]] OperatorStatus Status();
  // Status().Id.
  [[nodiscard]] std::string Current();

  // A job starts or ends; every JobStarted is followed by one JobEnded.
  void JobStarted();
  void JobEnded();

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  struct Change {
    OperatorEvent Event;
    std::string Id;
  };

  // With mutex_ held: signs out for idleness when due; the change to tell, or none.
  [[nodiscard]] std::optional<Change> ExpireHeld(TimePoint now);
  void Tell(const std::optional<Change>& change);

  const Clock clock_;
  std::mutex mutex_;
  std::chrono::minutes idleLimit_;
  Listener listener_;
  OperatorStatus status_;
  TimePoint lastActivity_{};
  int runningJobs_ = 0;
};

// Whether `typed` can be an operator id (see COperatorSignIn::SignIn): the id without the
// white space around it, or why not. No state; any thread.
[[nodiscard]] Result<std::string> OperatorIdFrom(std::string_view typed);

}  // namespace lock
