// Password hashing with libsodium's argon2id (the "interactive" cost: 64 MiB and
// tens of milliseconds of one core per hash or check).
//
// That cost is the point against guessing, and also a door for floods, so each of
// these runs as a job of the password gate (security/password_gate.h): a few at once
// in the process, on the gate's own threads, never in an action slot. Callers check
// every cheaper condition (tokens, links, rate limits) first. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace velmora::backend {

// The encoded argon2id hash of the password, salt and cost included. Throws
// std::runtime_error when the memory for it cannot be had.
std::string hash_password(std::string_view password);

// Whether the password matches the stored hash.
bool password_matches(std::string_view password, const std::string& stored_hash);

// Spends the same time as a real check, for sign-ins of unknown addresses, so the
// answer's timing does not tell whether an account exists.
void spend_password_check_time(std::string_view password);

}  // namespace velmora::backend
