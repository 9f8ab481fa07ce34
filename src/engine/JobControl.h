#pragma once

#include <mutex>

// The one owner of the job lifecycle: whether the window is armed, whether a job is
// being prepared or runs, whether the operator asked it to stop, and whether a device
// arrived that no job has served yet. Every change goes through here, under one lock,
// so that "may a job start?" is asked and answered in one step: no interleaving of
// button presses, arrivals and job ends starts a second job or writes one arrival twice.
// Every member may be called from any thread.
class CJobControl {
 public:
  enum class Kind { Write, Read };

  // What a press of the Write button did.
  enum class Press {
    Started,   // armed, and the caller holds the claim of a new job: prepare it
    Stopping,  // a job is being prepared or runs: it was asked to stop
    Disarmed,  // armed with no job: now disarmed
  };

  // The Write button. Window thread.
  Press OnPress();

  // The monitor's Auto start: claims a new write job when a device arrived that no job
  // has served, the window is armed and no job is being prepared or runs. True: the
  // caller holds the claim and prepares the job.
  [[nodiscard]] bool ClaimArrival();
  // A device arrived (the count of attached devices changed to a non-zero value); call
  // under the device lock, where the count changes.
  void NoteArrival();
  // Nothing is waiting any more: the device went away, Auto mode or writing is off, or the
  // job being prepared serves the device attached now (then call under the device lock,
  // where preparation reads the count).
  void ForgetArrival();

  // For tests and the bench: claims a job as a press or an arrival would.
  [[nodiscard]] bool TryStart(Kind kind);

  // How a preparation refused: silently (Auto mode waiting for a device, the normal state
  // between two devices) or telling the operator why.
  enum class Refusal { Silent, Told };
  // The claimed job's preparation refused: no job runs. A press's claim refused with a
  // reason ends disarmed, so the press leaves the button as it found it; otherwise the
  // window stays armed, and an arrival's claim is tried again with the next device.
  void Abandon(Refusal refusal);
  // The claimed job's thread starts.
  void Running(Kind kind);

  // Asks a job being prepared or running to stop; nothing when there is none.
  void RequestStop();
  [[nodiscard]] bool StopRequested() const;

  // A job's end. The window stays armed when keepArmed (Auto mode after a write) and no
  // stop was asked; a stop asked too late for the job to see it is dropped here, so it
  // never reaches the next job. True when the window stays armed.
  [[nodiscard]] bool Finish(bool keepArmed);

  [[nodiscard]] bool IsArmed() const;
  // True while a job is claimed, being prepared or running.
  [[nodiscard]] bool IsBusy() const;
  [[nodiscard]] bool IsRunning(Kind kind) const;

  // Arms or disarms the window outside a press; a running job that is disarmed ends
  // disarmed, whatever its mode.
  void SetArmed(bool armed);

 private:
  enum class Phase { Idle, Claimed, Running };

  mutable std::mutex lock_;
  bool armed_ = false;
  Phase phase_ = Phase::Idle;
  Kind kind_ = Kind::Write;
  bool stop_ = false;
  bool arrivalPending_ = false;
  bool pressClaim_ = false;  // the claim held was made by OnPress
};
