/*
 * Turns the two [Production] texts into OperatorRules: each is trimmed of spaces and tabs and
 * read, and a text that cannot be read keeps its safe value and adds a Problem holding the
 * untrimmed text.
 */
#include "settings/OperatorRules.h"

#include <optional>

namespace {

std::u16string_view Trimmed(std::u16string_view text) {
  const size_t first = text.find_first_not_of(u" \t");
  if (first == std::u16string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(u" \t") - first + 1);
}

// Decimal digits up to `most`; nothing for anything else.
std::optional<int> WholeNumber(std::u16string_view text, int most) {
  // Texts longer than five characters are refused before the loop, so the sum cannot overflow an
  // int; for example "1440" gives 1440, while "1441" and "+5" give nothing.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int number = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    number = number * 10 + (c - u'0');
  }
  if (number > most) return std::nullopt;
  return number;
}

}  // namespace

OperatorRules OperatorRules::Read(std::u16string_view requireOperator, std::u16string_view idleMinutes) {
  OperatorRules rules;
  const std::u16string_view require = Trimmed(requireOperator);
  if (require.empty() || require == u"0" || require == u"1") {
    rules.Required = require == u"1";
  } else {
    rules.Required = true;
    rules.Problems.push_back({u"IDS_WARN_REQUIRE_OPERATOR", std::u16string(requireOperator)});
  }
  const std::u16string_view idle = Trimmed(idleMinutes);
  // An empty or blank text counts as 0 minutes without a Problem; a refused text leaves IdleLimit
  // at its default of 0.
  if (const std::optional<int> minutes = idle.empty() ? std::optional<int>(0) : WholeNumber(idle, kMaxIdleMinutes)) {
    rules.IdleLimit = std::chrono::minutes(*minutes);
  } else {
    rules.Problems.push_back({u"IDS_WARN_OPERATOR_IDLE", std::u16string(idleMinutes)});
  }
  return rules;
}
