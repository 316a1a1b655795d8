/*
 * Turns the answers of the shared rate limiter into admissions or 429 failures. admit_attempt runs
 * the client check and then the account check, each under its own key built from the action name,
 * so actions do not use up each other's allowance. Refusals from both go through
 * too_many_attempts, which carries the limiter's wait to the caller.
 */
#include "actions/attempt_limits.h"

#include <string>

#include "core/limits.h"
#include "security/rate_limiter.h"

namespace velmora::backend {

namespace {

constexpr std::chrono::seconds kMinute{60};

}  // namespace

Failure too_many_attempts(std::chrono::seconds wait) {
  Failure failure = fail(ApiError::TooManyRequests);
  failure.retry_after = static_cast<int>(wait.count());
  if (wait > kMinute) {
    // Rounded up, so nobody is told to return too early: 61 seconds becomes 2 minutes. As the wait
    // is over a minute here, the number is at least 2 and the plural fits.
    auto minutes = std::chrono::ceil<std::chrono::minutes>(wait).count();
    failure.message = "Too many attempts. Please try again in " + std::to_string(minutes) + " minutes.";
  }
  return failure;
}

Result<void, Failure> admit_client_attempt(ActionContext& ctx, std::string_view action, std::size_t per_minute) {
  auto client = ctx.services.limiter.allow(std::string(action) + ":" + ctx.client_ip, per_minute, kMinute);
  if (!client) return too_many_attempts(client.wait);
  return {};
}

Result<void, Failure> admit_account_attempt(ActionContext& ctx, std::string_view action, std::string_view account,
                                            std::size_t limit, Newcomers newcomers) {
  auto& limiter = ctx.services.limiter;
  std::string key = std::string(action) + "-account:" + std::string(account);
  auto admitted = newcomers == Newcomers::Admitted ? limiter.allow_from(key, ctx.client_ip, limit, kAccountWindow)
                                                   : limiter.allow(key, limit, kAccountWindow);
  if (!admitted) return too_many_attempts(admitted.wait);
  return {};
}

Result<void, Failure> admit_attempt(ActionContext& ctx, std::string_view action, AttemptLimits limits,
                                    std::string_view account) {
  // A refused client returns here before the account is counted, so its surplus attempts do not
  // use up the account's allowance.
  if (auto admitted = admit_client_attempt(ctx, action, limits.per_client_per_minute); !admitted) return admitted;
  return admit_account_attempt(ctx, action, account, limits.per_account, limits.newcomers);
}

}  // namespace velmora::backend
