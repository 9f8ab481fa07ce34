#pragma once

#include <climits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The words of one devsim command line after the command's name, checked against what
// that command accepts, and read as the numbers and names the command needs. Every
// problem is a sentence for the person at the terminal; the first one found is the one
// told. Not shared between threads.
namespace devsim {

// What one command accepts besides --json, which every command takes.
struct ArgumentRules {
  std::span<const std::string_view> ValueOptions = {};  // written "--name VALUE"
  std::span<const std::string_view> Flags = {};         // written "--name"
  size_t MaxPositional = 0;
};

// The inclusive bounds of a number argument; Max INT_MAX reads "Min or more".
struct NumberRange {
  int Min = 0;
  int Max = INT_MAX;
};

class CArguments {
 public:
  // Sorts `words` into positional words, option values and flags. An option the rules do
  // not name, an option without its value or given twice, and a positional word beyond
  // the rules' count leave the arguments Refused with that problem.
  CArguments(std::span<const std::string_view> words, std::string_view command, const ArgumentRules& rules);

  [[nodiscard]] bool Json() const { return Has("json"); }
  // Whether the flag or value option `name` (without "--") was given.
  [[nodiscard]] bool Has(std::string_view name) const;
  [[nodiscard]] size_t PositionalCount() const { return positional_.size(); }
  // The value of option `name` as written; none when it was not given.
  [[nodiscard]] std::optional<std::string> Option(std::string_view name) const;

  // The readers below answer none when the argument is missing or bad, and then refuse
  // the arguments naming it as `what`. An option that was not given answers none
  // without a problem.
  [[nodiscard]] std::optional<int> NumberAt(size_t position, std::string_view what, NumberRange range);
  [[nodiscard]] std::optional<int> NumberOption(std::string_view name, NumberRange range);
  // `named` looks up the lower-cased word, as the bus spells its names.
  template <typename Value>
  [[nodiscard]] std::optional<Value> WordAt(size_t position, std::string_view what,
                                            std::optional<Value> (*named)(std::string_view)) {
    return Named(PositionalWord(position, what), what, named);
  }
  template <typename Value>
  [[nodiscard]] std::optional<Value> WordOption(std::string_view name, std::string_view what,
                                                std::optional<Value> (*named)(std::string_view)) {
    return Named(Option(name), what, named);
  }
  // The positional word as written; none (and refused) when it is missing.
  [[nodiscard]] std::optional<std::string> PositionalWord(size_t position, std::string_view what);

  // Records `problem` unless an earlier one is recorded already.
  void Refuse(std::string problem);
  [[nodiscard]] bool Refused() const { return !problem_.empty(); }
  [[nodiscard]] const std::string& Problem() const { return problem_; }

  [[nodiscard]] static std::string Lower(std::string_view text);

 private:
  void Sort(std::span<const std::string_view> words, std::string_view command, const ArgumentRules& rules);
  std::optional<int> Number(const std::optional<std::string>& word, std::string_view what, NumberRange range);
  template <typename Value>
  std::optional<Value> Named(const std::optional<std::string>& word, std::string_view what,
                             std::optional<Value> (*named)(std::string_view)) {
    if (!word) return std::nullopt;
    auto value = named(Lower(*word));
    if (!value) Refuse("unknown " + std::string(what) + " \"" + *word + "\"");
    return value;
  }

  std::vector<std::string> positional_;
  std::map<std::string, std::string, std::less<>> options_;
  std::set<std::string, std::less<>> flags_;
  std::string problem_;
};

}  // namespace devsim
