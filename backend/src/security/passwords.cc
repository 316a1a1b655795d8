#include "security/passwords.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

#include "core/limits.h"
#include "security/password_gate.h"

namespace velmora::backend {

namespace {

PasswordGate& gate() {
  static PasswordGate instance(kConcurrentPasswordHashes, kPasswordHashWaiters, kPasswordHashWait);
  return instance;
}

std::string hash_now(std::string_view password) {
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  return std::string(out.data());
}

bool matches_now(std::string_view password, const std::string& stored_hash) {
  return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace

std::optional<std::string> hash_password(std::string_view password) {
  return gate().run([&] { return hash_now(password); });
}

std::optional<bool> password_matches(std::string_view password, const std::string& stored_hash) {
  return gate().run([&] { return matches_now(password, stored_hash); });
}

bool spend_password_check_time(std::string_view password) {
  // Made once, outside the gate: a one-off cost of the first sign-in for an unknown address.
  static const std::string dummy = hash_now("velmora-timing-dummy");
  return password_matches(password, dummy).has_value();
}

}  // namespace velmora::backend
