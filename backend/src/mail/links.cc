/*
 * Builds the web client's addresses by joining strings, and signs the verification one. client_url
 * is used as given, so a trailing slash there would double the one that starts each path. Email
 * addresses are percent-encoded, but tokens go in as they are and must already be fit for a URL.
 */
#include "mail/links.h"

#include "base/ascii.h"
#include "security/tokens.h"

namespace velmora::backend {

std::string verification_signature(std::string_view secret, std::string_view id, std::string_view hash,
                                   std::string_view expires) {
  // The dots keep the parts apart: id 1 with hash 23 signs "1.23.", id 12 with hash 3 signs
  // "12.3.".
  std::string message = std::string(id) + "." + std::string(hash) + "." + std::string(expires);
  return hmac_sha256_hex(secret, message);
}

std::string verification_link(std::string_view client_url, std::string_view secret, std::int64_t user_id,
                              std::string_view token, std::int64_t expires, std::string_view email) {
  std::string id = std::to_string(user_id);
  // The same decimal text is signed and sent, so the signature can be recomputed from the link's
  // parameters.
  std::string until = std::to_string(expires);
  return std::string(client_url) + "/verify-email?id=" + id + "&hash=" + std::string(token) + "&expires=" + until +
         "&signature=" + verification_signature(secret, id, token, until) + "&email=" + percent_encode(email);
}

std::string reset_link(std::string_view client_url, std::string_view token, std::string_view email) {
  return std::string(client_url) + "/reset-password?token=" + std::string(token) + "&email=" + percent_encode(email);
}

std::string invite_link(std::string_view client_url, std::string_view token) {
  return std::string(client_url) + "/invite/" + std::string(token);
}

std::string sign_in_link(std::string_view client_url, std::string_view email) {
  return std::string(client_url) + "/login?email=" + percent_encode(email);
}

std::string forgot_password_link(std::string_view client_url) { return std::string(client_url) + "/forgot-password"; }

}  // namespace velmora::backend
