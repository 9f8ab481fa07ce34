/*
 * Keeps the job lifecycle as a phase and four flags behind one mutex. A claim moves the phase from
 * Idle to Claimed through OnPress, ClaimArrival or TryStart. Running marks the job thread's start,
 * and Abandon or Finish returns to Idle. Each method holds the lock for its whole body, so each
 * check and the change it allows happen as one step. The stop flag is cleared whenever a claim is
 * made or dropped, so a stop belongs only to the job claimed when it was asked.
 */
#include "engine/JobControl.h"

CJobControl::Press CJobControl::OnPress() {
  std::lock_guard guard(lock_);
  // A press during a job only sets the stop flag and leaves armed_ alone; that flag then makes
  // Finish end the job disarmed.
  if (phase_ != Phase::Idle) {
    stop_ = true;
    return Press::Stopping;
  }
  if (armed_) {
    armed_ = false;
    return Press::Disarmed;
  }
  armed_ = true;
  stop_ = false;
  phase_ = Phase::Claimed;
  pressClaim_ = true;
  return Press::Started;
}

bool CJobControl::ClaimArrival() {
  std::lock_guard guard(lock_);
  if (!arrivalPending_ || !armed_ || phase_ != Phase::Idle) return false;
  arrivalPending_ = false;
  stop_ = false;
  phase_ = Phase::Claimed;
  pressClaim_ = false;
  return true;
}

void CJobControl::NoteArrival() {
  std::lock_guard guard(lock_);
  arrivalPending_ = true;
}

void CJobControl::ForgetArrival() {
  std::lock_guard guard(lock_);
  arrivalPending_ = false;
}

bool CJobControl::TryStart(Kind kind) {
  std::lock_guard guard(lock_);
  if (phase_ != Phase::Idle) return false;
  armed_ = true;
  stop_ = false;
  phase_ = Phase::Claimed;
  kind_ = kind;
  pressClaim_ = false;
  return true;
}

void CJobControl::Abandon(Refusal refusal) {
  std::lock_guard guard(lock_);
  if (pressClaim_ && refusal == Refusal::Told) armed_ = false;
  pressClaim_ = false;
  phase_ = Phase::Idle;
  stop_ = false;
}

void CJobControl::Running(Kind kind) {
  std::lock_guard guard(lock_);
  phase_ = Phase::Running;
  kind_ = kind;
}

void CJobControl::RequestStop() {
  std::lock_guard guard(lock_);
  if (phase_ != Phase::Idle) stop_ = true;
}

bool CJobControl::StopRequested() const {
  std::lock_guard guard(lock_);
  return stop_;
}

bool CJobControl::Finish(bool keepArmed) {
  std::lock_guard guard(lock_);
  const bool staysArmed = keepArmed && armed_ && !stop_;
  armed_ = staysArmed;
  stop_ = false;
  phase_ = Phase::Idle;
  return staysArmed;
}

bool CJobControl::IsArmed() const {
  std::lock_guard guard(lock_);
  return armed_;
}

bool CJobControl::IsBusy() const {
  std::lock_guard guard(lock_);
  return phase_ != Phase::Idle;
}

bool CJobControl::IsRunning(Kind kind) const {
  std::lock_guard guard(lock_);
  return phase_ == Phase::Running && kind_ == kind;
}

void CJobControl::SetArmed(bool armed) {
  std::lock_guard guard(lock_);
  armed_ = armed;
}
