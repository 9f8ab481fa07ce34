#pragma once

#include <string>

#include "record/AuditTypes.h"

struct JobContext;

// Who acted at the station, for the audit trail: the operator signed in and the engineer who
// unlocked, each empty when there is none.
struct AuditWho {
  std::string Operator;
  std::string Engineer;
};

// Adds `event` to the station's audit trail, its operator and engineer, where it names
// none, the station's "who" (JobContext::Who): an unlock refused names whom it refused. An event the record does not
// take, or that finds no record open, is an error line in the window and a run-log line: an action is never left
// unrecorded quietly. False then. Any thread (the window's for its own actions, the job thread for an answer to writing
// an issued value).
bool RecordAuditEvent(JobContext& ctx, record::AuditEvent event);
