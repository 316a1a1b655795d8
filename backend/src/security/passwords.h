// Password hashing with libsodium's argon2id (the "interactive" cost).
#pragma once

#include <string>
#include <string_view>

namespace velmora::backend {

// The encoded argon2id hash of the password, salt and cost included.
std::string hash_password(std::string_view password);

// True when the password matches the stored hash.
bool password_matches(std::string_view password, const std::string& stored_hash);

// Spends the same time as a real check, for sign-ins of unknown addresses, so the
// answer's timing does not tell whether an account exists.
void spend_password_check_time(std::string_view password);

}  // namespace velmora::backend
