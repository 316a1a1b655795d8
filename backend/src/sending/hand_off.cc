/*
 * Turns a prepared request into a refusal or into the outbound client's request; outbound_request
 * does not repeat the check, so check_sendable has to come first.
 */
#include "sending/hand_off.h"

#include "sending/substitution.h"

namespace velmora::backend::sending {

Result<void, outbound::Failure> check_sendable(const Prepared& prepared) {
  if (!prepared.unresolved.empty()) {
    return outbound::Failure{"unresolved_variables", unresolved_sentence(prepared.unresolved)};
  }
  if (prepared.auth_error) return outbound::Failure{"auth_error", *prepared.auth_error};
  return {};
}

outbound::Request outbound_request(const Prepared& prepared) {
  outbound::Request out;
  out.method = prepared.request.method;
  out.url = prepared.request.url;
  out.headers = prepared.request.headers;
  // The prepared bytes go out unchanged, since a signature may cover them.
  out.body = prepared.body_bytes;
  // With neither name, server_auth keeps its default.
  if (prepared.curl_auth == "digest") out.server_auth = outbound::ServerAuth::Digest;
  if (prepared.curl_auth == "ntlm") out.server_auth = outbound::ServerAuth::Ntlm;
  out.username = prepared.username;
  out.password = prepared.password;
  return out;
}

}  // namespace velmora::backend::sending
