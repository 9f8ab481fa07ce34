/*
 * Drives CEngineerLock on a clock the test moves by hand, with a root-owned engineer file that the
 * fixture writes through FormatEngineers. Each scenario is a list of Steps. Each step is an action
 * (unlock, touch, lock or wait) followed by the state and MayChange value the lock must then show.
 * Further tests cover the wording of refusals, re-reading the file on every call, the absence of a
 * file, files that cannot be trusted, a touch at the idle limit, and calls from two threads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "access/EngineerList.h"
#include "access/EngineerLock.h"
#include "access/PasswordHash.h"
#include "support/TempDir.h"

namespace {

using namespace lock;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr char kAnnaPassword[] = "anna-secret";
constexpr char kBobPassword[] = "bob-secret";

// Hashes at libsodium's minimum cost: the tests make many, and the lock verifies at whatever
// cost a hash carries.
std::string Hash(const std::string& password) {
  const auto hash = HashPassword(password, PasswordCost::Minimum());
  EXPECT_TRUE(hash);
  // If hashing fails, the EXPECT reports it and an empty text is returned in place of a hash.
  return hash.value_or("");
}

// An engineer file of root's (the tests run as root) and a clock that moves only when told.
class EngineerLockTest : public ::testing::Test {
 protected:
  // Writes the engineers, then sets the mode, 0640 unless a test passes another. A mode that lets
  // group or others write makes the lock distrust the file.
  void WriteEngineers(const std::vector<Engineer>& engineers, mode_t mode = 0640) const {
    folder.Write("engineers", FormatEngineers(engineers));
    ASSERT_EQ(::chmod(Path().c_str(), mode), 0);
  }
  void WriteAnnaAndBob() const { WriteEngineers({{"anna", annaHash}, {"bob", bobHash}}); }
  std::string Path() const { return folder.File("engineers"); }

  // The clock lambda reads the fixture's now through this. A Wait step that advances now is
  // therefore what the lock sees on its next call, and the lock must not outlive the fixture.
  CEngineerLock MakeLock(std::chrono::minutes idle = CEngineerLock::kDefaultIdleLimit) {
    return CEngineerLock(Path(), idle, [this] { return now; });
  }

  // static inline makes each hash get computed once for the whole program and shared by every
  // test, rather than once per test.
  static inline const std::string annaHash = Hash(kAnnaPassword);
  static inline const std::string bobHash = Hash(kBobPassword);
  TempDir folder;
  // Starts 1000 h past the clock's epoch. The scenarios depend only on how far the clock then
  // moves.
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 1000h;
};

// One step of a scenario: an action, then the state the lock must be in.
enum class Act { Unlock, Touch, Lock, Wait };
struct Step {
  Act Action;
  std::string Name;
  std::string Password;
  std::chrono::seconds Wait{0};
  std::optional<AccessErrorKind> Refused;  // Unlock: how it fails, nothing when it succeeds
  LockState After;
};

// Right gives the first engineer's correct password. Wrong gives the same name with another
// password, refused by default as WrongCredentials and leaving the lock Locked.
Step Right(LockState after = LockState::Unlocked) { return {Act::Unlock, "anna", kAnnaPassword, 0s, {}, after}; }
Step Wrong(std::optional<AccessErrorKind> refused = AccessErrorKind::WrongCredentials,
           LockState after = LockState::Locked) {
  return {Act::Unlock, "anna", "not-her-password", 0s, refused, after};
}
// Anna's right password, refused unchecked while the lock throttles.
Step Throttled(LockState after = LockState::Locked) {
  return {Act::Unlock, "anna", kAnnaPassword, 0s, AccessErrorKind::Throttled, after};
}
// Wait only advances the fake clock and calls nothing on the lock, so the state checked after it
// is what Status works out at the new time.
Step Wait(std::chrono::seconds wait, LockState after) { return {Act::Wait, "", "", wait, {}, after}; }
Step Touch(LockState after) { return {Act::Touch, "", "", 0s, {}, after}; }
Step Relock() { return {Act::Lock, "", "", 0s, {}, LockState::Locked}; }

struct Scenario {
  const char* What;
  std::chrono::minutes Idle;
  std::vector<Step> Steps;
};

std::vector<Step> Repeat(int times, const Step& step) { return std::vector<Step>(times, step); }

// Concatenates the parts in order, so a scenario can mix repeated steps with single ones.
std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> steps;
  for (const auto& part : parts) steps.insert(steps.end(), part.begin(), part.end());
  return steps;
}

constexpr auto kLocked = LockState::Locked;
constexpr auto kUnlocked = LockState::Unlocked;

TEST_F(EngineerLockTest, FollowsItsStatesThrottleAndIdleTimeOnTheClock) {
  // Five Wrong steps throttle for 30 s from the last failure: after 29 s the right password is
  // still refused, one second later it opens. Refusals while throttled neither count nor extend it
  // (20 s + 10 s still ends at 30 s). One wrong answer after the wait throttles again at once,
  // since only a success resets the count. Idle time locks at exactly 600 s, not 599 s.
  const Scenario scenarios[] = {
      {"unlocks with the right password, locks at once on Lock", 10min, {Right(), Relock(), Right()}},
      {"an unknown name and a wrong password are refused alike",
       10min,
       {Wrong(),
        {Act::Unlock, "nobody", kAnnaPassword, 0s, AccessErrorKind::WrongCredentials, kLocked},
        {Act::Unlock, "bob", kAnnaPassword, 0s, AccessErrorKind::WrongCredentials, kLocked},
        {Act::Unlock, "bob", kBobPassword, 0s, {}, kUnlocked}}},
      {"a failure leaves an open lock open; another engineer takes it over",
       10min,
       {Right(),
        Wrong(AccessErrorKind::WrongCredentials, kUnlocked),
        {Act::Unlock, "bob", kBobPassword, 0s, {}, kUnlocked}}},
      {"five wrong answers refuse even the right one for 30 s from the last", 10min,
       Join({Repeat(5, Wrong()), {Throttled(), Wait(29s, kLocked), Throttled(), Wait(1s, kLocked), Right()}})},
      {"refusals while throttled are not failures and do not extend it", 10min,
       Join({Repeat(5, Wrong()),
             {Wait(20s, kLocked), Throttled(), Wrong(AccessErrorKind::Throttled), Wait(10s, kLocked), Right()}})},
      {"a wrong answer after the wait throttles again until one succeeds", 10min,
       Join({Repeat(5, Wrong()),
             {Wait(30s, kLocked), Wrong(), Throttled(), Wait(30s, kLocked), Right(), Relock()},
             Repeat(4, Wrong()),
             {Right()}})},
      {"four wrong answers and a right one start the count again", 10min,
       Join({Repeat(4, Wrong()), {Right(), Relock()}, Repeat(4, Wrong()), {Right()}})},
      {"idle ten minutes after the unlock locks",
       10min,
       {Right(), Wait(599s, kUnlocked), Wait(1s, kLocked), Touch(kLocked), Right()}},
      {"a touch starts the idle time again",
       10min,
       {Right(), Wait(540s, kUnlocked), Touch(kUnlocked), Wait(540s, kUnlocked), Wait(60s, kLocked)}},
      {"the idle time is the constructor's", 2min, {Right(), Wait(119s, kUnlocked), Wait(1s, kLocked)}},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.What);
    WriteAnnaAndBob();
    // A fresh lock for each scenario, on a freshly written file, so no failure count or idle time
    // carries over.
    CEngineerLock lock = MakeLock(scenario.Idle);
    // A trusted file that names engineers starts the lock Locked.
    EXPECT_EQ(lock.Status().State, kLocked);
    for (size_t i = 0; i < scenario.Steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const Step& step = scenario.Steps[i];
      switch (step.Action) {
        case Act::Unlock: {
          const Result<void> unlocked = lock.Unlock(step.Name, step.Password);
          // Success maps to nullopt and a refusal to its kind, so one comparison checks both
          // whether Unlock refused and how.
          EXPECT_EQ(unlocked ? std::nullopt : std::optional(unlocked.error().Kind), step.Refused)
              << (unlocked ? "" : unlocked.error().Message);
          break;
        }
        case Act::Touch: lock.Touch(); break;
        case Act::Lock: lock.Lock(); break;
        case Act::Wait: now += step.Wait; break;
      }
      const LockStatus status = lock.Status();
      EXPECT_EQ(status.State, step.After);
      // With a trusted file present, changes are allowed exactly when the lock is Unlocked.
      EXPECT_EQ(lock.MayChange(), step.After == kUnlocked);
    }
  }
}

TEST_F(EngineerLockTest, TellsNeitherTheNameNorThePasswordWrongAndSaysHowLongToWait) {
  WriteAnnaAndBob();
  CEngineerLock lock = MakeLock();
  const Result<void> unknown = lock.Unlock("nobody", kAnnaPassword);
  const Result<void> wrong = lock.Unlock("anna", kBobPassword);
  ASSERT_FALSE(unknown);
  ASSERT_FALSE(wrong);
  // An unknown name and a known name with a wrong password give the same text, so the message
  // reveals neither which was wrong.
  EXPECT_EQ(unknown.error().Message, wrong.error().Message);
  EXPECT_EQ(wrong.error().Message, "Unknown engineer or wrong password");
  // Together with the two refusals above, these three make five failures in a row, which
  // throttles.
  for (int i = 0; i < 3; ++i) static_cast<void>(lock.Unlock("anna", "guess"));
  now += 12500ms;
  const Result<void> throttled = lock.Unlock("anna", kAnnaPassword);
  ASSERT_FALSE(throttled);
  // 30 s minus the 12.5 s waited leaves 17.5 s, which the message rounds up to 18 s.
  EXPECT_EQ(throttled.error().Message, "Too many wrong answers in a row: try again in 18 s");
}

TEST_F(EngineerLockTest, ReadsTheFileAgainSoChangesCountWithoutARestart) {
  WriteEngineers({{"anna", annaHash}});
  CEngineerLock lock = MakeLock();
  ASSERT_FALSE(lock.Unlock("bob", kBobPassword));
  WriteAnnaAndBob();
  // The file is read again on this call, so the engineer written just before can unlock at once.
  ASSERT_TRUE(lock.Unlock("bob", kBobPassword)) << "an engineer added unlocks at once";
  EXPECT_EQ(lock.Status().Engineer, "bob");
  WriteEngineers({{"anna", annaHash}});
  EXPECT_EQ(lock.Status().State, kLocked) << "an engineer removed loses the open lock";
  ASSERT_TRUE(lock.Unlock("anna", kAnnaPassword));
  // Mode 0660 makes the file group-writable. The next Status sees this and locks, and Unlock then
  // refuses with NobodyCanUnlock instead of checking the password.
  ASSERT_EQ(::chmod(Path().c_str(), 0660), 0);
  const LockStatus untrusted = lock.Status();
  EXPECT_EQ(untrusted.State, kLocked) << "a file no longer trusted locks";
  EXPECT_THAT(untrusted.Message, HasSubstr(Path() + " is writable by its group"));
  const Result<void> refused = lock.Unlock("anna", kAnnaPassword);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Kind, AccessErrorKind::NobodyCanUnlock);
  ASSERT_EQ(::unlink(Path().c_str()), 0);
  EXPECT_EQ(lock.Status().State, LockState::NoLock) << "the file removed lifts the lock";
}

TEST_F(EngineerLockTest, WithoutAFileThereIsNoLockToOpen) {
  CEngineerLock lock = MakeLock();
  const LockStatus status = lock.Status();
  EXPECT_EQ(status.State, LockState::NoLock);
  EXPECT_THAT(status.Message, HasSubstr(Path()));
  // With no file there is no lock, and changes are allowed.
  EXPECT_TRUE(lock.MayChange());
  const Result<void> unlocked = lock.Unlock("anna", kAnnaPassword);
  ASSERT_FALSE(unlocked);
  EXPECT_EQ(unlocked.error().Kind, AccessErrorKind::NoLock);
}

TEST_F(EngineerLockTest, FailsClosedOnAFileItCannotTrustOrThatNamesNobody) {
  struct Case {
    const char* What;
    std::string Text;
    mode_t Mode;
    const char* Message;
  };
  const Case cases[] = {
      {"empty", "", 0640, "names no engineer: the station is locked and nobody can unlock it"},
      {"writable by others", "anna:" + annaHash + "\n", 0646, "is writable by others"},
      {"malformed", "anna:" + annaHash + "\nbob\n", 0640, "is malformed at line 2"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.What);
    folder.Write("engineers", each.Text);
    ASSERT_EQ(::chmod(Path().c_str(), each.Mode), 0);
    // A new lock for each file. Empty, world-writable and malformed files all start Locked with
    // MayChange false, and every unlock is refused with the file's reason in its message.
    CEngineerLock lock = MakeLock();
    const LockStatus status = lock.Status();
    EXPECT_EQ(status.State, kLocked);
    EXPECT_THAT(status.Message, HasSubstr(each.Message));
    EXPECT_FALSE(lock.MayChange());
    const Result<void> unlocked = lock.Unlock("anna", kAnnaPassword);
    ASSERT_FALSE(unlocked);
    EXPECT_EQ(unlocked.error().Kind, AccessErrorKind::NobodyCanUnlock);
    EXPECT_THAT(unlocked.error().Message, HasSubstr(each.Message));
  }
}

TEST_F(EngineerLockTest, ATouchAfterTheIdleTimeDoesNotOpenTheLockAgain) {
  WriteAnnaAndBob();
  CEngineerLock lock = MakeLock();
  ASSERT_TRUE(lock.Unlock("anna", kAnnaPassword));
  // Exactly the idle limit has now passed, which already locks, as the 600 s scenario shows.
  now += CEngineerLock::kDefaultIdleLimit;
  lock.Touch();  // no Status() in between that would have noticed the time
  now += 1s;
  // The touch came too late to restart the idle time, so one second later the lock is still
  // Locked.
  EXPECT_EQ(lock.Status().State, kLocked);
}

// Run by the ThreadSanitizer build: the window's thread asks while another unlocks and locks.
TEST_F(EngineerLockTest, MayBeUsedFromSeveralThreads) {
  WriteAnnaAndBob();
  CEngineerLock lock = MakeLock();
  // Each unlock is followed by a lock, so this thread leaves the lock Locked, which is checked
  // after join.
  std::thread unlocker([&] {
    for (int i = 0; i < 5; ++i) {
      EXPECT_TRUE(lock.Unlock("anna", kAnnaPassword));
      lock.Lock();
    }
  });
  for (int i = 0; i < 50; ++i) {
    lock.Touch();
    // The file exists throughout, so whatever the other thread has just done, the state is never
    // NoLock.
    EXPECT_NE(lock.Status().State, LockState::NoLock);
  }
  unlocker.join();
  EXPECT_EQ(lock.Status().State, kLocked);
}

}  // namespace
