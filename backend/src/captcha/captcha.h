// The captcha stand-in's passes: issued to the widget, redeemed by the actions.
//
// A pass is a random token that lives 5 minutes and can be redeemed once; only its
// digest is stored. The widget's page script asks for one at POST /captcha/token.
#pragma once

#include <string>
#include <string_view>

#include "db/database.h"

namespace velmora::backend {

inline constexpr std::int64_t kCaptchaLifetimeSeconds = 300;

// Stores a new pass and returns its token.
std::string issue_captcha_pass(Connection& db);

// Redeems a pass: true exactly once for an unexpired token that was issued.
bool redeem_captcha_pass(Connection& db, std::string_view token);

// The widget's page script, served at /captcha/api.js.
std::string_view captcha_widget_script();

}  // namespace velmora::backend
