/*
 * Converts between AuditKind and its stored name by a linear scan of one table, so both directions
 * use the same pairs.
 */
#include "record/AuditTypes.h"

#include <utility>

namespace record {
namespace {

constexpr std::pair<AuditKind, std::string_view> kKindNames[] = {
    {AuditKind::SettingChange, "setting"},      {AuditKind::PoolRangeChange, "pool_range"},
    {AuditKind::OverrideAnswer, "override"},    {AuditKind::CounterReset, "counter_reset"},
    {AuditKind::EngineerUnlock, "unlock"},      {AuditKind::UnlockRefused, "unlock_refused"},
    {AuditKind::EngineerLock, "lock"},          {AuditKind::OperatorSignIn, "sign_in"},
    {AuditKind::OperatorSignOut, "sign_out"},   {AuditKind::ReportRetry, "report_retry"},
    {AuditKind::LabelReprint, "label_reprint"},
};

}  // namespace

std::string_view AuditKindName(AuditKind kind) {
  for (const auto& [known, name] : kKindNames) {
    if (known == kind) return name;
  }
  // A kind that is missing from the table gets an empty name.
  return {};
}

std::optional<AuditKind> ParseAuditKind(std::string_view name) {
  for (const auto& [kind, known] : kKindNames) {
    if (known == name) return kind;
  }
  // Any name that is not in the table, including an empty one, gives nullopt.
  return std::nullopt;
}

}  // namespace record
