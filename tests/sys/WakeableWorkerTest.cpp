#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "sys/WakeableWorker.h"

using namespace std::chrono_literals;
using sys::CWakeableWorker;

namespace {

// Rounds that answer the waits a test scripts (the last one again once the script is used
// up), counted so that the test can wait for the n-th.
class ScriptedRounds {
 public:
  explicit ScriptedRounds(std::vector<std::optional<std::chrono::milliseconds>> waits) : waits_(std::move(waits)) {}

  std::optional<std::chrono::milliseconds> operator()() {
    std::lock_guard lock(mutex_);
    const auto wait = waits_[std::min(count_, waits_.size() - 1)];
    ++count_;
    ran_.notify_all();
    return wait;
  }
  // Waits (at most a long while) until `count` rounds ran; the rounds run by then.
  size_t WaitFor(size_t count) {
    std::unique_lock lock(mutex_);
    ran_.wait_for(lock, 30s, [&] { return count_ >= count; });
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ran_;
  const std::vector<std::optional<std::chrono::milliseconds>> waits_;
  size_t count_ = 0;
};

}  // namespace

// A first round at once; rounds that ask for no wait follow at once; then a round that
// waits for a Wake, or a long pause, runs again only when woken; Stop ends a worker that
// waits, and is harmless again.
TEST(WakeableWorker, RunsARoundAtOnceThenAfterEachWaitOrWake) {
  ScriptedRounds rounds({0ms, 0ms, std::nullopt, 1h});
  CWakeableWorker worker([&] { return rounds(); });
  EXPECT_TRUE(worker.Finished());
  worker.Start();
  EXPECT_EQ(rounds.WaitFor(3), 3u);
  worker.Wake();
  EXPECT_EQ(rounds.WaitFor(4), 4u);  // waits an hour now
  worker.Wake();
  EXPECT_EQ(rounds.WaitFor(5), 5u);
  worker.Stop();
  EXPECT_TRUE(worker.Finished());
  worker.Stop();
}

// A Wake that comes while a round runs is kept for the next, and a stop asked for during a
// round lets that round end and starts no other.
TEST(WakeableWorker, KeepsAWakeDuringARoundAndStopsAfterTheRoundUnderWay) {
  std::mutex mutex;
  std::condition_variable changed;
  int rounds = 0;
  bool stopSeen = false;
  CWakeableWorker* self = nullptr;
  CWakeableWorker worker([&]() -> std::optional<std::chrono::milliseconds> {
    std::lock_guard lock(mutex);
    ++rounds;
    if (rounds == 1) self->Wake();  // as a job that ends while the round runs
    if (rounds == 2) {
      self->RequestStop();
      stopSeen = self->StopRequested();
    }
    changed.notify_all();
    return std::nullopt;
  });
  self = &worker;
  worker.Start();
  {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, 30s, [&] { return rounds >= 2; });
  }
  worker.Stop();
  std::lock_guard lock(mutex);
  EXPECT_EQ(rounds, 2);
  EXPECT_TRUE(stopSeen);
  EXPECT_TRUE(worker.Finished());
}
