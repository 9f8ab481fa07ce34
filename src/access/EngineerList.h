#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/AccessResult.h"

// The engineer file's text: one engineer a line, "name:hash", where the hash is libsodium's
// Argon2id string (it carries its own salt and cost). No state; any thread.
namespace lock {

struct Engineer {
  std::string Name;
  std::string Hash;

  bool operator==(const Engineer&) const = default;
};

// What is wrong with `name` as an engineer's name, or nothing: a name is 1 to 64 characters
// (UTF-8), none of them ':' or a control character.
[[nodiscard]] std::optional<std::string> NameProblem(std::string_view name);

// The engineers of a file's text, in its order. Every line ends with "\n" (the last may lack
// it); a line that is empty, lacks the ':', has a bad name or an empty hash, or repeats a name
// fails the whole text with a Malformed error naming the line's number: nothing is skipped.
// The message never quotes a hash.
[[nodiscard]] Result<std::vector<Engineer>> ParseEngineers(std::string_view text);

// The text ParseEngineers reads back as `engineers` (names and hashes as NameProblem and
// ParseEngineers accept them).
[[nodiscard]] std::string FormatEngineers(const std::vector<Engineer>& engineers);

}  // namespace lock
