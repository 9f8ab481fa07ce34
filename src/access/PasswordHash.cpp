/*
 * Wraps libsodium's Argon2id string hashing. Each entry point first makes sure sodium_init has
 * succeeded, and the cost presets map to libsodium's named limits. Hashing and verifying use the
 * self-describing string form, so the salt and limits travel inside the stored hash.
 */
#include "access/PasswordHash.h"

#include <sodium.h>

namespace lock {
namespace {

// sodium_init may be called again and from several threads; below 0 libsodium is unusable.
bool SodiumReady() {
  // The function-local static runs sodium_init once, and a failure is remembered, so every later
  // call also reports not ready.
  static const bool ready = ::sodium_init() >= 0;
  return ready;
}

}  // namespace

PasswordCost PasswordCost::Interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::Minimum() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

std::optional<std::string> PasswordProblem(std::string_view password) {
  if (password.empty()) return "the password is empty";
  if (password.size() < kMinPasswordLength) {
    return "the password is too short: it needs at least " + std::to_string(kMinPasswordLength) + " characters";
  }
  return std::nullopt;
}

std::optional<std::string> HashPassword(std::string_view password, PasswordCost cost) {
  if (!SodiumReady()) return std::nullopt;
  // libsodium writes a NUL-terminated string that fits in crypto_pwhash_STRBYTES, and std::string
  // stops at that terminator.
  char hash[crypto_pwhash_STRBYTES];
  if (::crypto_pwhash_str_alg(hash, password.data(), password.size(), cost.Operations, cost.Memory,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return std::nullopt;
  }
  return std::string(hash);
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
  return SodiumReady() && ::crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace lock
