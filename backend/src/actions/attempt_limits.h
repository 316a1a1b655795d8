// The 429 limits of the actions that mail, hash a password or create accounts: one
// per client address (per minute) and one per account (per kAccountWindow), both
// in core/limits.h. Checked before any expensive work or any write. A refusal says
// the real wait, in its sentence and in Retry-After. Sign-in has rules of its own
// (security/sign_in_guard.h) and shares only the refusal.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "api/action.h"

namespace velmora::backend {

// Whether a client's first attempt for an account within the window passes the
// per-account limit when others have used it up (RateLimiter::allow_from): so it
// is for limits that others could use up to stop the owner's own request.
enum class Newcomers { Admitted, Counted };

struct AttemptLimits {
  std::size_t per_client_per_minute;
  std::size_t per_account;
  Newcomers newcomers;
};

// Counts one attempt of `action` from the caller's address and for `account` (an
// e-mail address, or a user id as text); success when admitted, the 429 when either limit
// is reached.
Result<void, Failure> admit_attempt(ActionContext& ctx, std::string_view action, AttemptLimits limits,
                                    std::string_view account);

// Counts one attempt of `action` from the caller's address only.
Result<void, Failure> admit_client_attempt(ActionContext& ctx, std::string_view action, std::size_t per_minute);

// Counts one attempt of `action` for `account` only, from the caller's address.
Result<void, Failure> admit_account_attempt(ActionContext& ctx, std::string_view action, std::string_view account,
                                            std::size_t limit, Newcomers newcomers);

// The 429 of a limit that lets the caller in again after `wait`: "Too many
// attempts. Please try again in 10 minutes." (within a minute, "Please wait a minute
// and try again.").
Failure too_many_attempts(std::chrono::seconds wait);

}  // namespace velmora::backend
