/*
 * Fills in the operator and engineer an audit event leaves empty from the station's current who,
 * appends it to the open production record, and reports any failure in the window and the run log.
 */
#include "engine/StationAudit.h"

#include "engine/JobContext.h"
#include "engine/JobSteps.h"
#include "text/TextCodec.h"

bool RecordAuditEvent(JobContext& ctx, record::AuditEvent event) {
  const AuditWho who = ctx.Who();
  if (event.Operator.empty()) event.Operator = who.Operator;
  if (event.Engineer.empty()) event.Engineer = who.Engineer;
  record::CProductionRecord* record = ctx.Record.Get();
  // With no record open, the record's open problem becomes the failure, so both cases share one
  // reporting path.
  const auto appended =
      record
          ? record->AppendAudit(event)
          : record::Result<record::AuditEntry>(record::Failure(record::ErrorKind::Unreachable, ctx.Record.Problem()));
  if (appended) return true;
  const std::string& problem = appended.error().Message;
  SayFormatted(ctx, u"IDS_ERROR_AUDIT", {text::FromUtf8(problem)}, LINE_ERROR);
  LogA(ctx, 0, "Audit event %s not recorded: %s", {record::AuditKindName(event.Kind), std::string_view(problem)});
  return false;
}
