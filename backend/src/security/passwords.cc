/*
 * Wraps libsodium's password hashing, so that the cost settings and the encoded format are chosen
 * in one place.
 */
#include "security/passwords.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace velmora::backend {

std::string hash_password(std::string_view password) {
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  // The buffer is zero-filled and the encoded text ends in NUL, so only the text is kept, without
  // the padding.
  return std::string(out.data());
}

bool password_matches(std::string_view password, const std::string& stored_hash) {
  // Salt and cost are read from the stored hash, so hashes made with other cost settings still
  // verify.
  return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

void spend_password_check_time(std::string_view password) {
  // Made once: a one-off cost of the first sign-in for an unknown address.
  static const std::string dummy = hash_password("velmora-timing-dummy");
  password_matches(password, dummy);
}

}  // namespace velmora::backend
