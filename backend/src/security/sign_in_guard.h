// Who may have a password checked for an account, and when a captcha pass is needed.
//
// A check counts against the account and the client that asks. It is charged as a
// failure before the password is checked, so guesses sent at once cannot slip past
// the bound, and refunded when the check is not made after all or the password is
// right (which forgives that client's failures for the account).
//
// Within kFailureWindow (core/limits.h): an account with kFailuresBeforeCaptcha
// failures from anyone needs a captcha pass for every attempt, and so does a client
// with kClientFailuresBeforeCaptcha failures for any accounts. Past
// kSignInFailuresPerAccount failures for an account, a client that has itself failed
// for it is refused until the window lets it go, while a client that has not is
// still heard, behind the captcha: guessing from many addresses costs a captcha pass
// and an address per guess, and the owner, from an address that has not been
// failing, gets in with the right password. Beside this, each client has
// kSignInsPerMinute attempts a minute. Thread-safe, as its RateLimiter is.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "security/rate_limiter.h"

namespace velmora::backend {

class SignInGuard {
 public:
  explicit SignInGuard(RateLimiter& limiter) : m_limiter(limiter) {}

  enum class Gate { Open, NeedsCaptcha, Refused };
  struct Verdict {
    Gate gate = Gate::Open;
    std::chrono::seconds wait{0};  // when Refused: until the client may try again
  };

  // Counts an attempt by `client` for `account` (an address in lower case). Unless
  // refused, the check is charged as a failure: settle it with one of the three below.
  Verdict admit(std::string_view account, std::string_view client);

  // The check was not made (no captcha pass, no room to hash): the charge is taken back.
  void not_checked(std::string_view account, std::string_view client);

  // The password was wrong: the charge stands, and counts for the client too.
  void failed(std::string_view client);

  // The password was right: the client's failures for the account are forgiven.
  void succeeded(std::string_view account, std::string_view client);

  // Whether the next attempt by `client` for `account` needs a captcha pass.
  bool needs_captcha(std::string_view account, std::string_view client);

 private:
  static std::string account_key(std::string_view account);
  static std::string client_key(std::string_view client);

  RateLimiter& m_limiter;
};

}  // namespace velmora::backend
