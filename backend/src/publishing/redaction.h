// What published documentation may show: the public copy of a collection, its
// requests and examples, and the variables of the environment chosen for the page.
//
// Publishing hides the same things from everyone who reads the link, and a fork by
// the link's token copies the same hidden copy:
// - the secret settings of every authorisation type a record keeps, not only the
//   chosen one (switching the type back would otherwise show them);
// - the values of headers that carry credentials (Authorization, Proxy-Authorization,
//   Cookie, API-key and token headers), in requests and in saved examples, where
//   Set-Cookie is left out altogether;
// - every script;
// - for variables: only shared initial values, never a member's own current value,
//   and no secret variable at all.
// The functions work on the records as the client stores them (JSON); a field that is
// missing or of another type is left as it is, so no stored shape makes them fail.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace velmora::backend {

// Blanks the secret fields of every settings object of an authorisation record.
void redact_auth(nlohmann::json& auth);

// Whether a header's value is a credential (compared without letter case).
bool is_credential_header(std::string_view name);

// Blanks credential header values in a list of {key, value, ...} rows.
void redact_header_rows(nlohmann::json& rows);

// A saved request for the public page: auth redacted, credential headers blanked,
// scripts removed.
void redact_request(nlohmann::json& request);

// A saved example's headers ({key, value} rows): credentials blanked, Set-Cookie dropped.
void redact_example_headers(nlohmann::json& headers);

// The clear texts the redaction above blanks, appended to `out`: of a request (its auth's
// secrets and its credential header values), of an auth record, of header rows (a saved
// example's). Only texts typed in count, not those that name a {{variable}}; an echo of them
// elsewhere is masked (publishing/secret_mask.h).
void add_redacted_texts(const nlohmann::json& request, std::vector<std::string>& out);
void add_redacted_auth_texts(const nlohmann::json& auth, std::vector<std::string>& out);
void add_credential_header_texts(const nlohmann::json& rows, std::vector<std::string>& out);

// One variable of the environment chosen for the page.
struct PublishedVariableSource {
  std::string key;
  std::string initial_value;
  bool secret = false;
  bool enabled = true;
};

// The page's variables: [{key, value}] of the enabled, non-secret ones, initial values only.
nlohmann::json public_variables(const std::vector<PublishedVariableSource>& variables);

}  // namespace velmora::backend
