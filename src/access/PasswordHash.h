#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Argon2id password hashes through libsodium (crypto_pwhash_str): the hash string carries its
// salt and cost, so verifying needs nothing else. No state of its own; any thread (libsodium
// is initialised once, on the first call, safely from any thread).
namespace lock {

// How much work one hash costs: libsodium's operations and memory limits.
struct PasswordCost {
  unsigned long long Operations;
  size_t Memory;

  // What the product uses: libsodium's interactive limits.
  static PasswordCost Interactive();
  // libsodium's minimum, for tests that make many hashes; never for a real engineer file.
  static PasswordCost Minimum();
};

inline constexpr size_t kMinPasswordLength = 8;

// What is wrong with `password` as a new engineer's password, or nothing: it must have at
// least kMinPasswordLength characters (bytes).
[[nodiscard]] std::optional<std::string> PasswordProblem(std::string_view password);

// The Argon2id hash string of `password`, with a fresh random salt; nothing when libsodium
// cannot start or runs out of memory.
[[nodiscard]] std::optional<std::string> HashPassword(std::string_view password,
                                                      PasswordCost cost = PasswordCost::Interactive());

// Whether `password` is the one `hash` was made from; false for a hash that is not an Argon2
// string libsodium reads. Takes about as long as making the hash did.
[[nodiscard]] bool VerifyPassword(const std::string& hash, std::string_view password);

}  // namespace lock
