// The links that mails carry; each opens a page of the web client.
//
//   <client>/verify-email?id=&hash=&expires=&signature=&email=
//   <client>/reset-password?token=&email=
//   <client>/invite/<token>
//   <client>/login?email=, <client>/forgot-password
//
// A verification link is signed: signature = HMAC-SHA256 under the link secret of
// "<id>.<hash>.<expires>", so its parts cannot be changed or made up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::backend {

std::string verification_signature(std::string_view secret, std::string_view id, std::string_view hash,
                                   std::string_view expires);

std::string verification_link(std::string_view client_url, std::string_view secret, std::int64_t user_id,
                              std::string_view token, std::int64_t expires, std::string_view email);

std::string reset_link(std::string_view client_url, std::string_view token, std::string_view email);

std::string invite_link(std::string_view client_url, std::string_view token);

// The sign-in page with the address filled in.
std::string sign_in_link(std::string_view client_url, std::string_view email);

// The page that asks for a reset link.
std::string forgot_password_link(std::string_view client_url);

}  // namespace velmora::backend
