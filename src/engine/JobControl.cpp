#include "engine/JobControl.h"

CJobControl::Press CJobControl::OnPress() {
  std::lock_guard guard(Lock);
  if (JobPhase != Phase::Idle) {
    Stop = true;
    return Press::Stopping;
  }
  if (Armed) {
    Armed = false;
    return Press::Disarmed;
  }
  Armed = true;
  Stop = false;
  JobPhase = Phase::Claimed;
  PressClaim = true;
  return Press::Started;
}

bool CJobControl::ClaimArrival() {
  std::lock_guard guard(Lock);
  if (!ArrivalPending || !Armed || JobPhase != Phase::Idle) return false;
  ArrivalPending = false;
  Stop = false;
  JobPhase = Phase::Claimed;
  PressClaim = false;
  return true;
}

void CJobControl::NoteArrival() {
  std::lock_guard guard(Lock);
  ArrivalPending = true;
}

void CJobControl::ForgetArrival() {
  std::lock_guard guard(Lock);
  ArrivalPending = false;
}

bool CJobControl::TryStart(Kind kind) {
  std::lock_guard guard(Lock);
  if (JobPhase != Phase::Idle) return false;
  Armed = true;
  Stop = false;
  JobPhase = Phase::Claimed;
  JobKind = kind;
  PressClaim = false;
  return true;
}

void CJobControl::Abandon(Refusal refusal) {
  std::lock_guard guard(Lock);
  if (PressClaim && refusal == Refusal::Told) Armed = false;
  PressClaim = false;
  JobPhase = Phase::Idle;
  Stop = false;
}

void CJobControl::Running(Kind kind) {
  std::lock_guard guard(Lock);
  JobPhase = Phase::Running;
  JobKind = kind;
}

void CJobControl::RequestStop() {
  std::lock_guard guard(Lock);
  if (JobPhase != Phase::Idle) Stop = true;
}

bool CJobControl::StopRequested() const {
  std::lock_guard guard(Lock);
  return Stop;
}

bool CJobControl::Finish(bool keepArmed) {
  std::lock_guard guard(Lock);
  const bool staysArmed = keepArmed && Armed && !Stop;
  Armed = staysArmed;
  Stop = false;
  JobPhase = Phase::Idle;
  return staysArmed;
}

bool CJobControl::IsArmed() const {
  std::lock_guard guard(Lock);
  return Armed;
}

bool CJobControl::IsBusy() const {
  std::lock_guard guard(Lock);
  return JobPhase != Phase::Idle;
}

bool CJobControl::IsRunning(Kind kind) const {
  std::lock_guard guard(Lock);
  return JobPhase == Phase::Running && JobKind == kind;
}

void CJobControl::SetArmed(bool armed) {
  std::lock_guard guard(Lock);
  Armed = armed;
}
