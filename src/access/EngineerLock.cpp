/*
 * Guards engineers' actions. Every public call takes the one mutex and reads the clock once.
 * Status and Unlock reread the engineer file, so its current contents decide. engineer_ and
 * lastTouch_ hold the open session, while failures_ and lastFailure_ hold the run of wrong answers
 * that Refusal turns into a throttle.
 */
#include "access/EngineerLock.h"

#include <algorithm>
#include <vector>

#include "access/EngineerFile.h"
#include "access/PasswordHash.h"

namespace lock {
namespace {

std::vector<Engineer>::const_iterator FindEngineer(const std::vector<Engineer>& engineers, const std::string& name) {
  return std::find_if(engineers.begin(), engineers.end(), [&](const Engineer& each) { return each.Name == name; });
}

// Checks the password against the named engineer's hash. An unknown name is checked against
// another engineer's hash all the same, so that the time taken does not tell it apart.
bool Matches(const std::vector<Engineer>& engineers, const std::string& name, const std::string& password) {
  const auto engineer = FindEngineer(engineers, name);
  if (engineer != engineers.end()) return VerifyPassword(engineer->Hash, password);
  // Only reached with a non-empty list, since Unlock refuses an empty one first. The result is
  // thrown away and the answer is false.
  static_cast<void>(VerifyPassword(engineers.front().Hash, password));
  return false;
}

}  // namespace

CEngineerLock::CEngineerLock(std::string path, std::chrono::minutes idleLimit, Clock clock)
    : path_(std::move(path)), idleLimit_(idleLimit), clock_(std::move(clock)) {}

LockStatus CEngineerLock::Status() {
  std::lock_guard<std::mutex> guard(mutex_);
  return StatusHeld(clock_());
}

bool CEngineerLock::MayChange() { return Status().State != LockState::Locked; }

LockStatus CEngineerLock::StatusHeld(TimePoint now) {
  const EngineerFile file = ReadEngineerFile(path_);
  if (file.Trust == FileTrust::Missing) {
    engineer_.reset();
    return {LockState::NoLock, "", file.Message};
  }
  const bool stillNamed =
      file.Trust == FileTrust::Trusted && engineer_ && FindEngineer(file.Engineers, *engineer_) != file.Engineers.end();
  // An engineer the file no longer names, an untrusted file, or a reached idle time each lock
  // again. Status never moves lastTouch_, so only Unlock and Touch keep a session alive.
  if (!stillNamed || now - lastTouch_ >= idleLimit_) engineer_.reset();
  if (engineer_) return {LockState::Unlocked, *engineer_, ""};
  if (file.Trust == FileTrust::Untrusted || file.Engineers.empty()) return {LockState::Locked, "", file.Message};
  return {LockState::Locked, "", "Locked: an engineer named in " + path_ + " may unlock"};
}

Result<void> CEngineerLock::Refusal(TimePoint now) {
  // Example: after the fifth wrong answer at t, a call at t+12.3 s waits 17.7 s and is told 18 s.
  // Once the wait is zero or less, checks resume. A further wrong answer sets lastFailure_ again
  // while failures_ stays at 5 or more.
  const auto wait = kThrottle - (now - lastFailure_);
  if (failures_ < kFailuresBeforeThrottle || wait <= wait.zero()) return {};
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
  return Failure(AccessErrorKind::Throttled,
                 "Too many wrong answers in a row: try again in " + std::to_string(seconds) + " s");
}

Result<void> CEngineerLock::Unlock(const std::string& name, const std::string& password) {
  std::lock_guard<std::mutex> guard(mutex_);
  const TimePoint now = clock_();
  // A throttled attempt returns before the password is checked and before failures_ moves.
  if (Result<void> refused = Refusal(now); !refused) return refused;
  const EngineerFile file = ReadEngineerFile(path_);
  if (file.Trust == FileTrust::Missing) return Failure(AccessErrorKind::NoLock, file.Message);
  if (file.Trust == FileTrust::Untrusted || file.Engineers.empty()) {
    return Failure(AccessErrorKind::NobodyCanUnlock, file.Message);
  }
  if (!Matches(file.Engineers, name, password)) {
    ++failures_;
    lastFailure_ = now;
    return Failure(AccessErrorKind::WrongCredentials, "Unknown engineer or wrong password");
  }
  failures_ = 0;
  engineer_ = name;
  lastTouch_ = now;
  return {};
}

void CEngineerLock::Touch() {
  std::lock_guard<std::mutex> guard(mutex_);
  const TimePoint now = clock_();
  // A session already past its idle time is not revived, even if no Status call has noticed the
  // expiry yet.
  if (engineer_ && now - lastTouch_ < idleLimit_) lastTouch_ = now;
}

void CEngineerLock::Lock() {
  std::lock_guard<std::mutex> guard(mutex_);
  engineer_.reset();
}

}  // namespace lock
