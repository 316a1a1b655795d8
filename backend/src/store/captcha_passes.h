// The captcha_tokens table: digests of the captcha passes handed to the widget.
#pragma once

#include <cstdint>
#include <string_view>

#include "db/database.h"

namespace velmora::backend::store {

void insert_captcha_pass(Connection& db, std::string_view token_hash, std::int64_t expires_at);

// Drops every pass that expired by `now`.
void delete_expired_captcha_passes(Connection& db, std::int64_t now);

// Deletes the unexpired pass with this digest; true when there was one.
bool take_captcha_pass(Connection& db, std::string_view token_hash, std::int64_t now);

}  // namespace velmora::backend::store
