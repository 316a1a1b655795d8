// The 429 limits of the actions that mail, hash a password or create accounts: one
// per client address (per minute) and one per account (per kAccountWindow), both
// in core/limits.h. Checked before any expensive work or any write.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "api/action.h"

namespace velmora::backend {

struct AttemptLimits {
  std::size_t per_client_per_minute;
  std::size_t per_account;
};

// Counts one attempt of `action` from the caller's address and for `account` (an
// e-mail address, or a user id as text); false when either limit is reached.
bool attempt_allowed(ActionContext& ctx, std::string_view action, AttemptLimits limits, std::string_view account);

}  // namespace velmora::backend
