// Preparing one send: the client's request turned into the concrete request that goes out,
// for request_prepare (the routes that send from this computer, and the signing preview)
// and for request_send (the cloud).
//
// In order: the url, the enabled headers and the body (by mode) are filled in
// (substitution.h); a GraphQL body becomes a raw JSON body {"query", "variables"} with
// Content-Type application/json, a raw body that is not empty gets its language's type and
// an x-www-form-urlencoded one its own, each only when the headers name no Content-Type (in
// any letter case), so every route sends the same bytes and headers, those the Code dialog
// shows; then the authorisation in effect is built over that request
// (outbound/auth/authorize.h) and added: its headers replace same-named ones, its query
// parameters are appended. Header names that are not tokens and values with control
// characters (CR, LF, NUL, ...) after filling are refused, so no value can add a header
// line of its own.
//
// Given the uploaded files (a cloud send, or a prepare that brings them), form-data and
// file bodies are made here, before signing, so a signature can cover them, and a form-data
// body's bytes (with their multipart boundary) are what goes out from every route; without
// them those bodies are made by the sender on this computer, and a signature over the body
// is an auth_error.
//
// For a caller who may not see some secret value that went in, `masked` is set and `shown`
// holds the caller's copy: the mask in place of each such value, and every value an
// authorisation computed (a signature, a token, an encoded pair) masked whole. Pure apart
// from the values handed in; any thread. What the caller is shown of a prepared request is
// request_views.h; whether and how it goes out to the outbound client, hand_off.h.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "http/records.h"
#include "outbound/client.h"
#include "sending/send_values.h"
#include "sending/substitution.h"

namespace velmora::backend::sending {

// A file uploaded with a cloud send, under its part name ("file_<row index>" or "binary").
struct UploadedFile {
  std::string file_name;
  std::string content_type;  // empty when the browser gave none
  std::string bytes;
};
using Files = std::map<std::string, UploadedFile, std::less<>>;

struct FormPart {
  std::string key;
  std::string value;
  std::string type;       // "text" or "file"
  std::size_t index = 0;  // the row's index in the client's whole form-data list
};

struct PreparedBody {
  std::string mode = "none";    // "raw", "urlencoded", "form-data", "binary" or "none"
  std::string content;          // raw
  std::vector<Pair> fields;     // urlencoded
  std::vector<FormPart> parts;  // form-data
};

struct PreparedRequest {
  std::string method;
  std::string url;
  std::vector<Pair> headers;
  PreparedBody body;
};

struct Prepared {
  PreparedRequest request;               // what goes out, every value in clear
  std::optional<PreparedRequest> shown;  // the caller's copy, when masked
  bool masked = false;
  std::string curl_auth;  // "digest" or "ntlm" (answered by libcurl from the cloud), else empty
  std::string username;   // with curl_auth
  std::string password;
  std::vector<std::string> unresolved;
  std::optional<std::string> auth_error;
  nlohmann::ordered_json auth_debug;  // the caller's copy; null when the scheme has none
  // The body's exact bytes when they are made here (always for a cloud send); nothing for no body.
  std::optional<std::string> body_bytes;

  const PreparedRequest& view() const { return shown ? *shown : request; }
};

struct PrepareInput {
  const nlohmann::json& request;  // the ClientRequest: method, url, headers, body
  const nlohmann::json& auth;     // the RequestAuth in effect, "inherit" already resolved by the caller
  const Sources& sources;
  const SendValues& values;
  const Files* files = nullptr;  // the call's uploads; null when the sender on this computer makes the body
};

// Fails, with the sentence to show, on a request that cannot be sent at all: an unknown
// method, a header that would break the request, GraphQL variables that are not JSON, a
// file part that cannot be encoded. Unresolved names and authorisation errors are not
// failures: they are reported in the result.
Result<Prepared> prepare(const PrepareInput& input);

// The token endpoint call of request_oauth2_token.
struct TokenCall {
  outbound::Request request;
  bool withheld = false;  // a secret this caller may not see went into it
};

// The token endpoint call from the `oauth2` settings, variables filled from `sources`
// (auth/token_request.h builds it). Fails with the sentence to show, also when a name in
// the settings has no value.
Result<TokenCall> prepare_token_request(const nlohmann::json& oauth2, const Sources& sources, const SendValues& values);

}  // namespace velmora::backend::sending
