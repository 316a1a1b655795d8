// The links that mails carry; each opens a page of the web client.
//
//   <client>/verify-email?id=&hash=&expires=&signature=&email=
//   <client>/reset-password?token=&email=
//   <client>/invite/<token>
//
// A verification link is signed: signature = HMAC-SHA256 under the link secret of
// "<id>.<hash>.<expires>", so its parts cannot be changed or made up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::backend {

// Percent-encodes everything but the unreserved characters of RFC 3986 §2.3.
std::string url_encode(std::string_view text);

std::string verification_signature(std::string_view secret, std::string_view id, std::string_view hash,
                                   std::string_view expires);

std::string verification_link(std::string_view client_url, std::string_view secret, std::int64_t user_id,
                              std::string_view token, std::int64_t expires, std::string_view email);

std::string reset_link(std::string_view client_url, std::string_view token, std::string_view email);

std::string invite_link(std::string_view client_url, std::string_view token);

}  // namespace velmora::backend
