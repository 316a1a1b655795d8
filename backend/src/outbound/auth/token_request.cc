/*
 * Builds the form-encoded POST that asks an OAuth 2.0 endpoint for an access token, and turns the
 * outcome of sending it into a token or a sentence to show. token_request checks the settings and
 * returns the request without sending it; the caller sends it and passes the outcome to
 * read_token_reply. The reply is reduced to one JSON object first, whether it came as JSON or as a
 * form, so the same lookups serve both. The two halves share no state.
 */
#include "outbound/auth/token_request.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "http/request_head.h"
#include "outbound/auth/oauth1.h"
#include "outbound/auth/schemes.h"

namespace velmora::backend::auth {
namespace {

std::optional<std::int64_t> seconds_of(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number()) return static_cast<std::int64_t>(value.get<double>());
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec == std::errc() && end == text.data() + text.size()) return n;
  }
  return std::nullopt;
}

// The answer's members as JSON, from a JSON object or a form-encoded body.
nlohmann::json answer_members(const HttpResponse& r) {
  const std::string body = r.body.value_or("");
  // With exceptions off, bad JSON comes back as a discarded value, which is not an object and so
  // falls through to the form reading.
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_object()) return parsed;
  nlohmann::json members = nlohmann::json::object();
  // The "{" test keeps broken JSON that happens to contain "=" from being read as a form. If
  // neither reading fits, the object stays empty and the lookups find nothing.
  if (body.find('=') != std::string::npos && body.find('{') == std::string::npos) {
    for (const Pair& p : decode_form(trim_text(body))) members[p.key] = p.value;
  }
  return members;
}

}  // namespace

Result<outbound::Request> token_request(Fields& oauth2) {
  const std::string url = trim_text(oauth2.text("accessTokenUrl"));
  if (url.empty()) return Error{"Enter the access token URL first."};
  const std::string grant = oauth2.text("grantType", "client_credentials");
  if (grant != "client_credentials" && grant != "password") {
    return Error{"The grant type \"" + grant + "\" is not supported; choose client credentials or password."};
  }
  std::vector<Pair> form = {{"grant_type", grant}};
  if (grant == "password") {
    form.push_back({"username", oauth2.text("username")});
    form.push_back({"password", oauth2.text("password")});
  }
  if (const std::string scope = trim_text(oauth2.text("scope")); !scope.empty()) form.push_back({"scope", scope});
  const std::string client_id = trim_text(oauth2.text("clientId"));
  const std::string client_secret = oauth2.text("clientSecret");

  outbound::Request request;
  request.method = "POST";
  request.url = url;
  request.timeout_ms = outbound::kTokenFetchTimeoutMs;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
  // In the body the id and the secret are added separately, each if set. In the header one of them
  // is enough: the id "app" without a secret is sent as "app:" in base64.
  if (oauth2.text("clientAuth", "header") == "body") {
    if (!client_id.empty()) form.push_back({"client_id", client_id});
    if (!client_secret.empty()) form.push_back({"client_secret", client_secret});
  } else if (!client_id.empty() || !client_secret.empty()) {
    // §2.3.1: the id and the secret are form-encoded before they are joined.
    auto encoded = [](const std::string& s) {
      std::string e = form_urlencode({{s, ""}});
      e.pop_back();  // the "=" of the empty value
      return e;
    };
    request.headers.push_back(
        {"Authorization", "Basic " + base64::encode(encoded(client_id) + ":" + encoded(client_secret))});
  }
  // Encoded last, because the client credentials may have been added to the form above.
  request.body = form_urlencode(form);
  return request;
}

TokenReply read_token_reply(const outbound::Outcome& outcome) {
  TokenReply reply;
  if (!outcome) {
    reply.message = outcome.error().message;
    return reply;
  }
  const HttpResponse& r = outcome->http;
  const nlohmann::json members = answer_members(r);
  auto text = [&](const char* name) {
    auto it = members.find(name);
    return it != members.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const std::string token = text("access_token");
  // Both a 2xx status and a token are needed, so a 200 that carries an "error" member goes on to
  // the messages below.
  if (r.status >= 200 && r.status < 300 && !token.empty()) {
    reply.ok = true;
    reply.access_token = token;
    // A missing or unreadable lifetime leaves expires_in unset and the reply still succeeds.
    if (auto it = members.find("expires_in"); it != members.end()) reply.expires_in = seconds_of(*it);
    return reply;
  }
  const std::string description = text("error_description");
  const std::string error = text("error");
  // The most telling text wins: the description, then the error code, then the bare status, as in
  // "answered 502 Bad Gateway without an access token."
  if (!description.empty()) {
    reply.message = "The token endpoint refused: " + description;
    if (reply.message.back() != '.') reply.message += '.';
  } else if (!error.empty()) {
    reply.message = "The token endpoint refused with \"" + error + "\".";
  } else {
    reply.message = "The token endpoint answered " + std::to_string(r.status) +
                    (r.status_text.empty() ? "" : " " + r.status_text) + " without an access token.";
  }
  return reply;
}

}  // namespace velmora::backend::auth
