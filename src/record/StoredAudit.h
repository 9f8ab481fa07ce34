#pragma once

#include <string>
#include <vector>

#include "record/AuditTypes.h"
#include "record/ColumnReader.h"

// The audit trail's rows as both backends store and read them: the same columns in the
// same order, taken apart in one place. No state; any thread.
namespace record {

// The columns of an audit row, in AuditColumns order, after SELECT; and those an INSERT
// names (all but id).
extern const char* const kAuditColumns;
extern const char* const kAuditInsertColumns;
// The columns of a head row: station, count, last hash.
extern const char* const kAuditHeadColumns;

// One row of a SELECT of kAuditColumns.
[[nodiscard]] AuditEntry ReadAuditEntry(const CColumnReader& row);
// The values of kAuditInsertColumns for `entry`, as text.
[[nodiscard]] std::vector<std::string> AuditInsertValues(const AuditEntry& entry);
// One row of a SELECT of kAuditHeadColumns.
[[nodiscard]] AuditHead ReadAuditHead(const CColumnReader& row);

}  // namespace record
