#pragma once

#include <chrono>
#include <string>
#include <vector>

// The station's rules for operators, from config.ini's [Production] keys RequireOperator
// (0 or 1, 0 when missing) and OperatorIdleMinutes (whole minutes from 0 to
// kMaxIdleMinutes, 0 when missing: never). A text that is neither takes the safe side and
// is told: RequireOperator then requires an operator (a mistyped word must not let jobs go
// unrecorded), OperatorIdleMinutes never signs out (an operator is not sent away mid-shift
// by a typing error). No state; any thread.
struct OperatorRules {
  static constexpr int kMaxIdleMinutes = 24 * 60;

  // A key whose text was not understood: the language key of its message, which takes the
  // text as its one argument.
  struct Problem {
    const char16_t* MessageKey;
    std::u16string Text;
  };

  bool Required = false;
  std::chrono::minutes IdleLimit{0};
  std::vector<Problem> Problems;

  [[nodiscard]] static OperatorRules Read(std::u16string_view requireOperator, std::u16string_view idleMinutes);
};
