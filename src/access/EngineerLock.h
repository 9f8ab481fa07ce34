#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "access/AccessResult.h"

namespace lock {

enum class LockState {
  NoLock,    // no engineer file: everything is open, as on a bench station
  Locked,    // engineers' actions are refused until one unlocks
  Unlocked,  // an engineer unlocked; ends at Lock() or after the idle time
};

struct LockStatus {
  LockState State = LockState::NoLock;
  std::string Engineer;  // who unlocked (Unlocked only)
  // Locked: why, when nobody can unlock (the file untrusted, malformed or empty) or that an
  // engineer may unlock; NoLock: that there is no file. Names the file. Empty when Unlocked.
  std::string Message;
};

// The lock on a station's engineers' actions (the Mode dialog, the loader, resetting counters,
// range thresholds, overriding the no-duplicate rule), opened by a name and a password from the
// engineer file at a fixed path (EngineerFilePath(); tests give their own).
//
// The file is read again on every Status() and Unlock(), so that an engineer added or removed,
// or the file itself added or removed, counts at once; an unlocked engineer whom the file no
// longer names, or a file no longer trusted, locks again. The station fails closed: a file
// that is not trusted (ReadEngineerFile) keeps it Locked and nobody can unlock.
//
// Five wrong answers in a row refuse every Unlock, unchecked, for 30 s from the last wrong
// one; each further wrong answer refuses again for 30 s until one succeeds. Unlocked ends
// `idleLimit` after Unlock or the last Touch(). Time comes from `clock` only.
//
// Thread-safe: every member may be called from any thread; one mutex guards the state, and an
// Unlock holds it while it checks the password (so attempts never run side by side): a call
// made meanwhile waits for that check, a fraction of a second at the interactive cost.
class CEngineerLock {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr int kFailuresBeforeThrottle = 5;
  static constexpr std::chrono::seconds kThrottle{30};
  static constexpr std::chrono::minutes kDefaultIdleLimit{10};

  explicit CEngineerLock(std::string path, std::chrono::minutes idleLimit = kDefaultIdleLimit,
                         Clock clock = std::chrono::steady_clock::now);

  // The lock's state now, after reading the file again.
  [[nodiscard]] LockStatus Status();

  // Whether an engineer's action may go ahead now: NoLock or Unlocked.
  [[nodiscard]] bool MayChange();

  // Opens the lock for `name` when the file names that engineer with that password. Failures:
  // WrongCredentials (one message for an unknown name and a wrong password), Throttled,
  // NobodyCanUnlock (the file untrusted, malformed or empty), NoLock (no file). Unlocking while
  // another engineer holds the lock hands it to `name`; a failure leaves an open lock open.
  [[nodiscard]] Result<void> Unlock(const std::string& name, const std::string& password);

  // An engineer did something: the idle time starts again. Nothing when not Unlocked.
  void Touch();

  // Ends an Unlocked state at once.
  void Lock();

 private:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Both with mutex_ held.
  LockStatus StatusHeld(TimePoint now);
  Result<void> Refusal(TimePoint now);

  const std::string path_;
  const std::chrono::minutes idleLimit_;
  const Clock clock_;

  std::mutex mutex_;
  std::optional<std::string> engineer_;  // who unlocked; nothing when locked
  TimePoint lastTouch_{};
  int failures_ = 0;  // wrong answers in a row
  TimePoint lastFailure_{};
};

}  // namespace lock
