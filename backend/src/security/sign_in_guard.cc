/*
 * Decides how far a sign-in attempt may go by keeping two failure tallies in the shared limiter,
 * one per account and one per client, beside a per-minute allowance. An attempt first goes through
 * admit, which charges the account, and is then settled by not_checked, failed or succeeded.
 */
#include "security/sign_in_guard.h"

#include "core/limits.h"

namespace velmora::backend {

namespace {

constexpr std::chrono::seconds kMinute{60};

}  // namespace

std::string SignInGuard::account_key(std::string_view account) { return "login-failures:" + std::string(account); }

std::string SignInGuard::client_key(std::string_view client) { return "login-failures-client:" + std::string(client); }

bool SignInGuard::needs_captcha(std::string_view account, std::string_view client) {
  return m_limiter.count(account_key(account), kFailureWindow) >= kFailuresBeforeCaptcha ||
         m_limiter.count(client_key(client), kFailureWindow) >= kClientFailuresBeforeCaptcha;
}

SignInGuard::Verdict SignInGuard::admit(std::string_view account, std::string_view client) {
  if (auto minute = m_limiter.allow("login:" + std::string(client), kSignInsPerMinute, kMinute); !minute) {
    return {Gate::Refused, minute.wait};
  }
  // Read before the charge below, so this attempt does not count towards its own captcha
  // threshold.
  bool captcha = needs_captcha(account, client);
  auto charged = m_limiter.allow_from(account_key(account), client, kSignInFailuresPerAccount, kFailureWindow);
  if (!charged) return {Gate::Refused, charged.wait};
  return {captcha ? Gate::NeedsCaptcha : Gate::Open, {}};
}

void SignInGuard::not_checked(std::string_view account, std::string_view client) {
  m_limiter.take_back(account_key(account), client);
}

// The account was charged in admit already, so just the client's tally grows here.
void SignInGuard::failed(std::string_view client) { m_limiter.record(client_key(client), kFailureWindow); }

void SignInGuard::succeeded(std::string_view account, std::string_view client) {
  m_limiter.forget_from(account_key(account), client);
}

}  // namespace velmora::backend
