/*
 * Converts requests between their struct and JSON forms and brings authorisation records into one
 * complete shape. A stored record passes through request_from_json, which checks its method, mode
 * and language against fixed lists, rebuilds its rows and hands its authorisation to
 * normalize_auth. That lays the record over a copy of one shared table of defaults, which also
 * serves new requests. The way back, request_to_json, writes the struct as it stands, so the
 * checking happens on reading.
 */
#include "formats/records.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/ascii.h"
#include "base/ordered_json.h"
#include "formats/values.h"

namespace velmora::backend::formats {
namespace {

constexpr std::string_view kBodyModes[] = {"none", "form-data", "urlencoded", "raw", "binary", "graphql"};
constexpr std::string_view kRawLanguages[] = {"json", "text", "xml", "html", "javascript"};

template <std::size_t N>
bool contains(const std::string_view (&list)[N], std::string_view value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// Member order here is the order written out. The file flag is written only for typed rows, as a
// "type" of "file" or "text"; for other rows it is lost.
Value rows_to_json(const std::vector<Row>& rows, bool typed) {
  Value out = Value::array();
  for (const Row& row : rows) {
    Value entry = {{"key", row.key}, {"value", row.value}, {"description", row.description}, {"enabled", row.enabled}};
    if (typed) entry["type"] = row.file ? "file" : "text";
    out.push_back(std::move(entry));
  }
  return out;
}

// Stored rows come from the client; anything that is not a row object is dropped. Only
// form-data rows are `typed`.
std::vector<Row> rows_from_json(const Value& list, bool typed) {
  std::vector<Row> out;
  if (!list.is_array()) return out;
  for (const Value& entry : list) {
    if (!entry.is_object()) continue;
    Row row;
    row.key = text_of(member(entry, "key"));
    row.value = text_of(member(entry, "value"));
    row.description = text_member(entry, "description");
    // A row that does not say whether it is enabled counts as enabled.
    row.enabled = flag_member(entry, "enabled", true);
    // Without `typed`, a stored "type" of "file" is ignored, so a parameter or header can never
    // turn into a file row.
    row.file = typed && text_member(entry, "type") == "file";
    out.push_back(std::move(row));
  }
  return out;
}

// A setting that is one variable reference, such as "{{token}}", names a secret without
// holding it.
bool is_reference(const Value& value) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  // The size test rules out "{{}}", and the last test rules out any brace between the outer pairs.
  // "{{token}}" has its first closing brace at 7 of 9 characters and passes; "{{a}}{{b}}" has it
  // at 3 of 10 and fails, as does "Bearer {{token}}", which does not start with braces.
  return text.size() > 4 && text.rfind("{{", 0) == 0 && text.find("}}") == text.size() - 2 &&
         text.find_first_of("{}", 2) == text.size() - 2;
}

// The table is more than a set of starting values: normalize_auth reads the kind of each default
// as the rule for that setting. A text default turns whatever is stored into text, while a flag or
// list default accepts only its own kind, so changing a default's kind changes which stored
// records are honoured. The "{{...}}" parts are plain text at this point; nothing here fills them
// in.
Value all_default_settings() {
  return {
      {"type", "inherit"},
      {"bearer", {{"token", ""}}},
      {"basic", {{"username", ""}, {"password", ""}}},
      {"apikey", {{"key", ""}, {"value", ""}, {"in", "header"}}},
      {"digest", {{"username", ""}, {"password", ""}}},
      {"ntlm", {{"username", ""}, {"password", ""}, {"domain", ""}}},
      {"oauth1",
       {{"consumerKey", ""},
        {"consumerSecret", ""},
        {"token", ""},
        {"tokenSecret", ""},
        {"signatureMethod", "HMAC-SHA1"},
        {"addTo", "header"},
        {"realm", ""},
        {"timestamp", ""},
        {"nonce", ""}}},
      {"oauth2",
       {{"accessToken", ""},
        {"headerPrefix", "Bearer"},
        {"addTo", "header"},
        {"grantType", "client_credentials"},
        {"accessTokenUrl", ""},
        {"clientId", ""},
        {"clientSecret", ""},
        {"scope", ""},
        {"username", ""},
        {"password", ""},
        {"clientAuth", "header"}}},
      {"awsv4", {{"accessKey", ""}, {"secretKey", ""}, {"region", "us-east-1"}, {"service", ""}, {"sessionToken", ""}}},
      {"jwt",
       {{"algorithm", "HS256"},
        {"secret", ""},
        {"secretBase64", false},
        {"payload", "{\n  \"iat\": {{$timestamp}}\n}"},
        {"header", "{}"},
        {"prefix", "Bearer"},
        {"addTo", "header"},
        {"queryParam", "token"}}},
      {"signature",
       {{"algorithm", "hmac-sha256"},
        {"secret", ""},
        {"secretBase64", false},
        {"stringToSign", "{{method}}\n{{path}}\n{{timestamp}}\n{{body}}"},
        {"encoding", "hex"},
        {"addTo", "header"},
        {"outputs",
         {{{"key", "X-Signature"}, {"value", "{{signature}}"}, {"enabled", true}},
          {{"key", "X-Timestamp"}, {"value", "{{timestamp}}"}, {"enabled", true}}}}}},
  };
}

}  // namespace

// The match is exact and case-sensitive, so "get" is not a method here; request_from_json raises
// the case before asking.
bool is_http_method(std::string_view method) { return contains(kHttpMethods, method); }
bool is_body_mode(std::string_view mode) { return contains(kBodyModes, mode); }
bool is_raw_language(std::string_view language) { return contains(kRawLanguages, language); }

Value default_auth(std::string_view type) {
  // Built once: a copy costs far less than the nested lists below, and a large import
  // makes one for every request.
  static const Value kDefaults = all_default_settings();
  // The shared table is const and is copied before "type" is overwritten, so callers may change
  // their result freely.
  Value out = kDefaults;
  out["type"] = std::string(type);
  return out;
}

Value normalize_auth(const Value& record) {
  if (!record.is_object()) return default_auth();
  std::string type = text_member(record, "type", "inherit");
  Value out = default_auth(type);
  // A record may hold any number of members, so each is found through an index.
  MemberIndex members(out);
  for (const auto& [name, value] : record.items()) {
    // The type was already placed by default_auth above, and it is a text, not a settings object
    // to merge.
    if (name == "type") continue;
    Value* base = members.find(name);
    // Members without a default are carried over whole and unchecked, whatever their kind, so that
    // reading a record and saving it again does not lose them.
    if (base == nullptr) {
      members.set(name, value);
      continue;
    }
    // A settings object keeps its shape: a setting takes the type of its default, and a
    // value that is not an object leaves the defaults alone, so no reader meets a
    // "bearer" that is a number or a token that is a list.
    if (!value.is_object()) continue;
    // Merging goes setting by setting, so a "basic" object holding only a username still ends up
    // with the default empty password.
    MemberIndex fields(*base);
    for (const auto& [field, setting] : value.items()) {
      Value* fallback = fields.find(field);
      if (fallback == nullptr) {
        fields.set(field, setting);
      } else if (fallback->is_string()) {
        *fallback = text_of(setting);
      } else if (fallback->type() == setting.type()) {
        *fallback = setting;
      }
    }
  }
  // Output rows are rebuilt in the client's member order, whatever order a parser kept.
  if (Value& outputs = out["signature"]["outputs"]; outputs.is_array()) {
    // `outputs` exists and is a list at this point, because the defaults hold one and the merge
    // replaces it only with another list. An empty stored list therefore stays empty and does not
    // bring the two default rows back. Members of a row other than these three are dropped.
    Value rows = Value::array();
    for (const Value& row : outputs) {
      if (!row.is_object()) continue;
      rows.push_back({{"key", text_of(member(row, "key"))},
                      {"value", text_of(member(row, "value"))},
                      {"enabled", flag_member(row, "enabled", true)}});
    }
    outputs = std::move(rows);
  }
  return out;
}

void blank_auth_secrets(Value& auth) {
  // Only the pairs listed are blanked, so a new secret setting in the defaults needs its pair here
  // as well. Names that go with a secret, such as a username, consumerKey or accessKey, are kept.
  static constexpr std::pair<std::string_view, std::string_view> kSecrets[] = {
      {"bearer", "token"},        {"basic", "password"},  {"apikey", "value"},
      {"digest", "password"},     {"ntlm", "password"},   {"oauth1", "consumerSecret"},
      {"oauth1", "tokenSecret"},  {"oauth1", "token"},    {"oauth2", "accessToken"},
      {"oauth2", "clientSecret"}, {"oauth2", "password"}, {"awsv4", "secretKey"},
      {"awsv4", "sessionToken"},  {"jwt", "secret"},      {"signature", "secret"},
  };
  if (!auth.is_object()) return;
  for (auto [type, field] : kSecrets) {
    auto settings = auth.find(type);
    // Absent settings stay absent: the record is blanked in place and gains no members, so it need
    // not have been normalised first.
    if (settings == auth.end() || !settings->is_object()) continue;
    auto value = settings->find(field);
    // A value that is not text, such as a number, is no reference and is blanked too.
    if (value != settings->end() && !is_reference(*value)) *value = "";
  }
}

Request new_request(std::string_view method) {
  Request request;
  request.method = std::string(method);
  // The default type is "inherit", so a new request carries no authorisation of its own until a
  // caller sets one.
  request.auth = default_auth();
  return request;
}

Value request_to_json(const Request& request) {
  const Body& body = request.body;
  // An authorisation that was never set, or is not an object, is written as the defaults; an
  // object is copied without being normalised. All body parts are written, not just the one the
  // mode selects.
  return {
      {"method", request.method},
      {"url", request.url},
      {"params", rows_to_json(request.params, false)},
      {"headers", rows_to_json(request.headers, false)},
      {"auth", request.auth.is_object() ? request.auth : default_auth()},
      {"body",
       {{"mode", body.mode},
        {"raw", body.raw},
        {"language", body.language},
        {"formData", rows_to_json(body.form_data, true)},
        {"urlencoded", rows_to_json(body.urlencoded, false)},
        {"graphql", {{"query", body.graphql_query}, {"variables", body.graphql_variables}}}}},
      {"scripts", {{"pre", request.scripts.pre}, {"test", request.scripts.test}}},
  };
}

Request request_from_json(const Value& record) {
  // A stored method outside the seven (a hand-edited backup) would reach snippets and
  // senders unquoted; it becomes GET, as a pasted command's does.
  std::string method = ascii_upper(text_member(record, "method", "GET"));
  // Raising the case first lets a stored "post" stay POST; only names still unknown after that,
  // such as "TRACE", become GET.
  Request request = new_request(is_http_method(method) ? method : "GET");
  request.url = text_member(record, "url");
  request.params = rows_from_json(member(record, "params"), false);
  request.headers = rows_from_json(member(record, "headers"), false);
  request.auth = normalize_auth(member(record, "auth"));

  const Value& body = member(record, "body");
  // An unknown mode is passed over and leaves the one a new Body starts with; the language below
  // is handled alike.
  if (auto mode = text_member(body, "mode"); is_body_mode(mode)) request.body.mode = mode;
  request.body.raw = text_member(body, "raw");
  if (auto language = text_member(body, "language"); is_raw_language(language)) request.body.language = language;
  // Rows are read whatever the mode is, so what was typed under another mode survives loading and
  // saving.
  request.body.form_data = rows_from_json(member(body, "formData"), true);
  request.body.urlencoded = rows_from_json(member(body, "urlencoded"), false);
  const Value& graphql = member(body, "graphql");
  request.body.graphql_query = text_member(graphql, "query");
  request.body.graphql_variables = text_member(graphql, "variables");

  const Value& scripts = member(record, "scripts");
  request.scripts.pre = text_member(scripts, "pre");
  request.scripts.test = text_member(scripts, "test");
  return request;
}

}  // namespace velmora::backend::formats
