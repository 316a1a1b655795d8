// The email_verifications table: the open verification links of each user.
//
// A row keeps the digest of the link's token and when it stops working; a user may
// hold several open links (each resend adds one) until one of them is used.
#pragma once

#include <cstdint>
#include <string_view>

#include "db/database.h"

namespace velmora::backend::store {

void insert_email_verification(Connection& db, std::int64_t user_id, std::string_view token_hash,
                               std::int64_t expires_at, std::int64_t now);

// Whether the user has an unexpired verification link with this digest.
bool email_verification_open(Connection& db, std::int64_t user_id, std::string_view token_hash, std::int64_t now);

void delete_email_verifications(Connection& db, std::int64_t user_id);

}  // namespace velmora::backend::store
