/*
 * Keeps the audit column lists beside the code that reads and writes rows in them, so each index
 * in ReadAuditEntry and each position in AuditInsertValues matches its string.
 */
#include "record/StoredAudit.h"

namespace record {

const char* const kAuditColumns =
    "id, station, seq, at, kind, operator, engineer, field, old_value, new_value, detail, prev_hash, hash";
const char* const kAuditInsertColumns =
    "station, seq, at, kind, operator, engineer, field, old_value, new_value, detail, prev_hash, hash";
const char* const kAuditHeadColumns = "station, count, last_hash";

AuditEntry ReadAuditEntry(const CColumnReader& row) {
  AuditEntry entry;
  entry.Id = row.Int(0);
  entry.Station = row.Text(1);
  entry.Sequence = row.Int(2);
  entry.At = row.Text(3);
  const std::string kind = row.Text(4);
  // A kind this program cannot parse is kept as text in UnknownKind, with Event.Kind left at its
  // default, so such a row still reads instead of failing.
  if (const auto known = ParseAuditKind(kind)) {
    entry.Event.Kind = *known;
  } else {
    entry.UnknownKind = kind;
  }
  entry.Event.Operator = row.Text(5);
  entry.Event.Engineer = row.Text(6);
  entry.Event.Field = row.Text(7);
  entry.Event.OldValue = row.Text(8);
  entry.Event.NewValue = row.Text(9);
  entry.Event.Detail = row.Text(10);
  entry.PreviousHash = row.Text(11);
  entry.Hash = row.Text(12);
  return entry;
}

std::vector<std::string> AuditInsertValues(const AuditEntry& entry) {
  const AuditEvent& event = entry.Event;
  // Sequence goes out as decimal text like every other value here, in kAuditInsertColumns order.
  return {entry.Station,      std::to_string(entry.Sequence),
          entry.At,           std::string(AuditKindName(event.Kind)),
          event.Operator,     event.Engineer,
          event.Field,        event.OldValue,
          event.NewValue,     event.Detail,
          entry.PreviousHash, entry.Hash};
}

AuditHead ReadAuditHead(const CColumnReader& row) { return {row.Text(0), row.Int(1), row.Text(2)}; }

}  // namespace record
