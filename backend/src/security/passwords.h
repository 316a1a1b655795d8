// Password hashing with libsodium's argon2id (the "interactive" cost: 64 MiB and
// tens of milliseconds of one core per hash or check).
//
// That cost is the point against guessing, and also a door for floods, so every
// hash and check passes one gate: at most kConcurrentPasswordHashes run at once in
// the process, at most kPasswordHashWaiters more wait, each for kPasswordHashWait
// at most. A caller turned away gets nullopt and answers 429; hashing memory stays
// within kConcurrentPasswordHashes x 64 MiB, and most action slots stay free for
// everything else.
// Callers check every cheaper condition (tokens, links, rate limits) first.
// Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::backend {

// The encoded argon2id hash of the password, salt and cost included; nullopt when
// the gate is full.
std::optional<std::string> hash_password(std::string_view password);

// Whether the password matches the stored hash; nullopt when the gate is full.
std::optional<bool> password_matches(std::string_view password, const std::string& stored_hash);

// Spends the same time as a real check, for sign-ins of unknown addresses, so the
// answer's timing does not tell whether an account exists; false when the gate is
// full (answered like a busy real check).
bool spend_password_check_time(std::string_view password);

}  // namespace velmora::backend
