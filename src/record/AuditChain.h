#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "record/AuditTypes.h"

// The hash chain of the audit trail, the same for every backend. Each station's events form
// a chain of their own: sequence 1, 2, 3, ... and each row's hash covers the hash before it,
// so a row deleted, inserted or edited underneath the record breaks the chain where it was.
// The hash is a plain SHA-256 without a secret: someone who rewrites a row and every row
// after it, and the station's head row as well, leaves a chain that checks. Removing the
// newest rows together with the head row shows only against a copy of the newest row's
// sequence and hash kept outside the record (`quendrix-record audit --json` lists them).
// No state; any thread.
namespace record {

// The previous hash of a station's first row: 64 zeros.
extern const std::string kAuditGenesis;

// SHA-256 (hex, lower case) over the entry's PreviousHash and its fields: station, sequence,
// time, kind, operator, engineer, field, old value, new value, detail, each preceded by its
// length, so that no two different rows encode alike.
[[nodiscard]] std::string AuditHash(const AuditEntry& entry);

// The row that follows `head` in `station`'s chain: the next sequence, head's hash as its
// previous one (kAuditGenesis for a first row), stamped `at`, with its hash.
[[nodiscard]] AuditEntry NextAuditEntry(const AuditEvent& event, const AuditHead& head, const std::string& station,
                                        const std::string& at);

// What is wrong with the trail: `entries` every row of the stations looked at, in any
// order; `heads` their head rows. English, one problem each: rows deleted (a gap in the
// sequence, or fewer rows than the head counts), a row inserted (a sequence twice, or rows
// beyond the head), a row edited (its hash does not match it), a row replaced (its
// previous hash is not its predecessor's), a head missing or not matching the newest row.
// Empty when every chain checks.
[[nodiscard]] std::vector<std::string> VerifyAuditChain(std::vector<AuditEntry> entries,
                                                        const std::vector<AuditHead>& heads);

}  // namespace record
