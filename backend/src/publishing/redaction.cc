/*
 * Blanks the credentials in stored JSON, and lists the clear texts it would blank so that echoes
 * of them can be masked elsewhere. The two sides mirror each other: redact_auth and
 * add_redacted_auth_texts walk the same kSecretFields table, and both header walks ask
 * is_credential_header, so a new field or header name is added in one place. The listing must run
 * before the blanking, which leaves nothing but empty strings to collect.
 */
#include "publishing/redaction.h"

#include <array>
#include <utility>

#include "base/ascii.h"

namespace velmora::backend {

namespace {

// Each settings object of an authorisation record with its secret fields.
constexpr std::array<std::pair<const char*, std::array<const char*, 3>>, 10> kSecretFields = {{
    {"bearer", {"token", nullptr, nullptr}},
    {"basic", {"password", nullptr, nullptr}},
    {"apikey", {"value", nullptr, nullptr}},
    {"digest", {"password", nullptr, nullptr}},
    {"ntlm", {"password", nullptr, nullptr}},
    {"oauth1", {"consumerSecret", "token", "tokenSecret"}},
    {"oauth2", {"accessToken", "clientSecret", "password"}},
    {"awsv4", {"secretKey", "sessionToken", nullptr}},
    {"jwt", {"secret", nullptr, nullptr}},
    {"signature", {"secret", nullptr, nullptr}},
}};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A string with "{{" anywhere in it is skipped whole. As a header value, "Bearer {{t}}" adds
// nothing, while "Bearer abc" is added as one text with its prefix.
void add_typed(const nlohmann::json& value, std::vector<std::string>& out) {
  if (!value.is_string()) return;
  const auto& text = value.get_ref<const std::string&>();
  if (!text.empty() && !contains(text, "{{")) out.push_back(text);
}

}  // namespace

void redact_auth(nlohmann::json& auth) {
  if (!auth.is_object()) return;
  for (const auto& [object, fields] : kSecretFields) {
    auto settings = auth.find(object);
    if (settings == auth.end() || !settings->is_object()) continue;
    for (const char* field : fields) {
      // nullptr pads the shorter rows of the table. A present field is blanked whatever its type;
      // the contains test keeps operator[] from adding a field the record did not have.
      if (field && settings->contains(field)) (*settings)[field] = "";
    }
  }
}

bool is_credential_header(std::string_view name) {
  // The first four names must match whole, the rest match anywhere: "X-Auth-Token" counts through
  // "token", "Cookie-Policy" does not count.
  std::string lower = ascii_lower(name);
  return lower == "authorization" || lower == "proxy-authorization" || lower == "cookie" || lower == "set-cookie" ||
         contains(lower, "api-key") || contains(lower, "api_key") || contains(lower, "apikey") ||
         contains(lower, "token");
}

void redact_header_rows(nlohmann::json& rows) {
  if (!rows.is_array()) return;
  for (auto& row : rows) {
    if (!row.is_object()) continue;
    auto key = row.find("key");
    if (key != row.end() && key->is_string() && is_credential_header(key->get_ref<const std::string&>()) &&
        row.contains("value")) {
      // The row and its key stay, so the page still shows that the header is sent.
      row["value"] = "";
    }
  }
}

void redact_request(nlohmann::json& request) {
  if (!request.is_object()) return;
  if (auto auth = request.find("auth"); auth != request.end()) redact_auth(*auth);
  if (auto headers = request.find("headers"); headers != request.end()) redact_header_rows(*headers);
  request.erase("scripts");
}

void redact_example_headers(nlohmann::json& headers) {
  if (!headers.is_array()) return;
  nlohmann::json kept = nlohmann::json::array();
  for (auto& row : headers) {
    // The contains test comes before row["key"], which would otherwise insert a null key into a
    // row without one. Rows that are not objects or have no string key are kept as they are.
    if (row.is_object() && row.contains("key") && row["key"].is_string() &&
        ascii_lower(row["key"].get_ref<const std::string&>()) == "set-cookie") {
      continue;
    }
    kept.push_back(std::move(row));
  }
  // Rows of Set-Cookie, X-Token and Accept end as X-Token with an empty value and Accept
  // unchanged.
  redact_header_rows(kept);
  headers = std::move(kept);
}

void add_redacted_auth_texts(const nlohmann::json& auth, std::vector<std::string>& out) {
  if (!auth.is_object()) return;
  for (const auto& [object, fields] : kSecretFields) {
    auto settings = auth.find(object);
    if (settings == auth.end() || !settings->is_object()) continue;
    for (const char* field : fields) {
      if (!field) continue;
      if (auto value = settings->find(field); value != settings->end()) add_typed(*value, out);
    }
  }
}

void add_redacted_texts(const nlohmann::json& request, std::vector<std::string>& out) {
  if (!request.is_object()) return;
  if (auto auth = request.find("auth"); auth != request.end()) add_redacted_auth_texts(*auth, out);
  if (auto headers = request.find("headers"); headers != request.end()) add_credential_header_texts(*headers, out);
}

// Set-Cookie values are collected too, although redact_example_headers drops those rows whole: the
// same cookie may be repeated in a body.
void add_credential_header_texts(const nlohmann::json& rows, std::vector<std::string>& out) {
  if (!rows.is_array()) return;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    auto key = row.find("key");
    auto value = row.find("value");
    if (key != row.end() && key->is_string() && value != row.end() &&
        is_credential_header(key->get_ref<const std::string&>())) {
      add_typed(*value, out);
    }
  }
}

nlohmann::json public_variables(const std::vector<PublishedVariableSource>& variables) {
  auto out = nlohmann::json::array();
  for (const auto& v : variables) {
    // A variable with an empty key is left out as well.
    if (v.secret || !v.enabled || v.key.empty()) continue;
    out.push_back({{"key", v.key}, {"value", v.initial_value}});
  }
  return out;
}

}  // namespace velmora::backend
