#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The vocabulary of the record's audit trail: who did what at a station, one row per event,
// chained per station so that a row removed, added or changed underneath the record shows.
namespace record {

// What happened. A settings change, a pool range change and a counter reset name the
// field with its old and new value; an override answer names the item (Field), the value
// (NewValue) and the answer, yes or no (Detail); a report retry names the endpoint (Field,
// empty: every one), the states (failed to pending) and the job (Detail); a label reprint
// names the job (Field), the label's state before and after, and the copies with the
// printer's answer (Detail).
enum class AuditKind {
  SettingChange,
  PoolRangeChange,
  OverrideAnswer,
  CounterReset,
  EngineerUnlock,
  UnlockRefused,
  EngineerLock,
  OperatorSignIn,
  OperatorSignOut,
  ReportRetry,
  LabelReprint,
};

// setting, pool_range, override, counter_reset, unlock, unlock_refused, lock, sign_in,
// sign_out, report_retry, label_reprint: the kind's name in the tables, the command's output
// and the chain's hash.
std::string_view AuditKindName(AuditKind kind);
std::optional<AuditKind> ParseAuditKind(std::string_view name);

// One event as a caller hands it to the record; the record adds the station, the time and
// the chain. Operator and Engineer may be empty (nobody signed in, no engineer unlocked).
struct AuditEvent {
  AuditKind Kind = AuditKind::SettingChange;
  std::string Operator;
  std::string Engineer;
  std::string Field;
  std::string OldValue;
  std::string NewValue;
  std::string Detail;
};

// An event as the record keeps it. Sequence counts the station's events from 1; Hash is
// AuditHash over PreviousHash and the row (see AuditChain.h), hex.
struct AuditEntry {
  int64_t Id = 0;
  std::string Station;
  int64_t Sequence = 0;
  std::string At;  // UTC, ISO 8601 with milliseconds (see UtcTime.h)
  AuditEvent Event;
  // The stored kind's name when it names no AuditKind (changed underneath the record); the
  // hash covers it as stored.
  std::string UnknownKind;
  std::string PreviousHash;
  std::string Hash;
};

// A page of the trail, newest first. Keyset paging: Before is the Id of the last row of the
// previous page; 0 starts at the newest.
struct AuditQuery {
  int Limit = 50;  // at most kMaxPage rows are returned whatever this says
  int64_t Before = 0;
  std::optional<std::string> Station;  // only this station's events
  static constexpr int kMaxPage = 1000;
};

// A station's chain as its head row keeps it: how many events it holds and the newest hash.
struct AuditHead {
  std::string Station;
  int64_t Count = 0;
  std::string LastHash;
};

}  // namespace record
