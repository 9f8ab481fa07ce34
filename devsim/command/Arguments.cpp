/*
 * Sorts a command's words into positional words, flags and value options according to
 * ArgumentRules, and turns words into bounded ints. Every problem goes through Refuse, which keeps
 * only the first message, so a later check never hides the first cause. Sort stops at the first
 * word it refuses, while PositionalWord and the number readers can add a refusal later if none
 * came before.
 */
#include "command/Arguments.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace devsim {
namespace {

bool Lists(std::span<const std::string_view> names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// "--mode, --id, --json": what a command takes, for the message about an option it does not.
std::string OptionsOf(const ArgumentRules& rules) {
  std::string list;
  // Value options come first, then flags. Options "mode" and "id" with no flags give "--mode,
  // --id, --json".
  for (auto names : {rules.ValueOptions, rules.Flags})
    for (std::string_view name : names) list += "--" + std::string(name) + ", ";
  return list + "--json";
}

std::string RangeText(NumberRange range) {
  // An INT_MAX maximum reads as open-ended, for example "1 or more".
  if (range.Max == INT_MAX) return std::to_string(range.Min) + " or more";
  return std::to_string(range.Min) + " to " + std::to_string(range.Max);
}

std::string Quote(std::string_view word) { return "\"" + std::string(word) + "\""; }

}  // namespace

CArguments::CArguments(std::span<const std::string_view> words, std::string_view command, const ArgumentRules& rules) {
  Sort(words, command, rules);
}

void CArguments::Sort(std::span<const std::string_view> words, std::string_view command, const ArgumentRules& rules) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (!word.starts_with("--")) {
      // The first word beyond MaxPositional is refused, and the words after it are not sorted.
      if (positional_.size() == rules.MaxPositional) return Refuse("too many arguments: " + Quote(word));
      positional_.emplace_back(word);
      continue;
    }
    const std::string_view name = word.substr(2);
    // Every command accepts --json, whatever its rules list.
    if (name == "json" || Lists(rules.Flags, name)) {
      flags_.emplace(name);
      continue;
    }
    if (!Lists(rules.ValueOptions, name))
      return Refuse("unknown option " + std::string(word) + " for " + std::string(command) + " (it takes " +
                    OptionsOf(rules) + ")");
    // A second value would silently win over the first; say so instead.
    if (Has(name)) return Refuse(std::string(word) + " is given twice");
    if (i + 1 == words.size()) return Refuse(std::string(word) + " needs a value");
    // The next word is taken as the value as it stands, even when it starts with "--", so "--id
    // --json" gives the id "--json".
    options_.emplace(name, words[++i]);
  }
}

bool CArguments::Has(std::string_view name) const { return flags_.contains(name) || options_.contains(name); }

std::optional<std::string> CArguments::Option(std::string_view name) const {
  auto it = options_.find(name);
  return it == options_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::optional<std::string> CArguments::PositionalWord(size_t position, std::string_view what) {
  if (position < positional_.size()) return positional_[position];
  Refuse("missing " + std::string(what));
  return std::nullopt;
}

std::optional<int> CArguments::NumberAt(size_t position, std::string_view what, NumberRange range) {
  return Number(PositionalWord(position, what), what, range);
}

std::optional<int> CArguments::NumberOption(std::string_view name, NumberRange range) {
  return Number(Option(name), "--" + std::string(name), range);
}

std::optional<int> CArguments::Number(const std::optional<std::string>& word, std::string_view what,
                                      NumberRange range) {
  // An absent word adds no refusal here. PositionalWord has already refused a missing positional,
  // and an option that was not given simply stays unset.
  if (!word) return std::nullopt;
  int value = 0;
  const char* end = word->data() + word->size();
  auto [stop, error] = std::from_chars(word->data(), end, value);
  // Leading spaces, a '+' sign or trailing characters such as in "12x" make the word "not a
  // number". A value too large for int is reported as out of range instead.
  if (stop != end || (error != std::errc() && error != std::errc::result_out_of_range)) {
    Refuse(std::string(what) + " " + Quote(*word) + " is not a number");
    return std::nullopt;
  }
  // With range 1 to 5, "--id 7" refuses with "--id 7 is out of range (1 to 5)".
  if (error == std::errc::result_out_of_range || value < range.Min || value > range.Max) {
    Refuse(std::string(what) + " " + *word + " is out of range (" + RangeText(range) + ")");
    return std::nullopt;
  }
  return value;
}

void CArguments::Refuse(std::string problem) {
  // Only the first problem is kept, so its message is the one reported.
  if (problem_.empty()) problem_ = std::move(problem);
}

std::string CArguments::Lower(std::string_view text) {
  std::string lower(text);
  // Each char is passed to tolower as an unsigned char, because a negative char value is undefined
  // behaviour there.
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

}  // namespace devsim
