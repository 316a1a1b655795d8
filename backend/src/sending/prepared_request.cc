/*
 * Builds the concrete request of a send in stages: fill_request substitutes names once into a
 * FilledRequest, copy_of turns that into a clear copy, make_body makes the bytes, and authorize
 * runs over the result before its headers and query are added. When a withheld value went in,
 * prepare repeats the copy and the authorisation in a shown form from the same filled texts. One
 * Substituter serves the whole send and gathers unresolved names and withheld use, so those are
 * read after the steps that fill. prepare_token_request reads its settings through the same field
 * reader.
 */
#include "sending/prepared_request.h"

#include "base/ascii.h"
#include "base/base64.h"
#include "base/json_members.h"
#include "base/ordered_json.h"
#include "http/multipart.h"
#include "http/request_head.h"
#include "outbound/auth/oauth1.h"
#include "outbound/auth/token_request.h"
#include "sending/references.h"

namespace velmora::backend::sending {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A row without `enabled`, or with a value there that is not a boolean, counts as enabled; an
// explicit false is what drops it.
bool row_enabled(const json& row) {
  auto it = row.find("enabled");
  return it == row.end() || !it->is_boolean() || it->get<bool>();
}

// Control characters made visible, for a message that quotes a refused name.
std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    // Where char is signed, a UTF-8 byte above 0x7F would be negative and be taken for a control
    // character without this cast.
    auto c = static_cast<unsigned char>(ch);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      // High half first, then low: byte 0x1B is written as \x1B.
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

// CR, LF and NUL fall under 0x20 and are caught; bytes from 0x80 up pass, so UTF-8 text is
// accepted.
bool has_control(std::string_view value) {
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
  }
  return false;
}

// The header rule every route applies: a token for a name, no control character but tab in
// a value. The sentence quotes `shown_name` (the caller's copy), so it never echoes a secret.
std::optional<std::string> header_problem(std::string_view name, std::string_view value, std::string_view shown_name,
                                          std::string_view what) {
  if (!is_token(name)) {
    return "\"" + printable(shown_name) + "\" is not a valid " + std::string(what) +
           " name: a header name holds only letters, digits and !#$%&'*+-.^_`|~.";
  }
  if (has_control(value)) {
    return "The value of " + std::string(what) + " \"" + printable(shown_name) +
           "\" holds a line break or another control character, which cannot be sent in a header.";
  }
  return std::nullopt;
}

// `index` is the row's place in the client's list, counted before disabled rows are dropped,
// because uploads are named by it.
struct FilledRow {
  Filled key;
  Filled value;
  std::string type;
  std::size_t index = 0;
};

// Every text of the request, filled in once; each copy (clear or shown) is read from here.
struct FilledRequest {
  std::string method;
  Filled url;
  std::vector<FilledRow> headers;
  std::string mode;
  std::string language;  // a raw body's
  Filled content;        // the raw text, or the GraphQL query
  Filled variables;      // the GraphQL variables
  bool variables_unresolved = false;
  std::vector<FilledRow> rows;  // urlencoded or form-data
};

std::vector<FilledRow> fill_rows(const json& list, Substituter& sub, Section section) {
  std::vector<FilledRow> out;
  if (!list.is_array()) return out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const json& row = list[i];
    if (!row.is_object() || !row_enabled(row)) continue;
    // With rows 0 and 2 enabled and row 1 disabled, the results keep indexes 0 and 2, so the
    // second one still finds its upload "file_2". A type other than "file" becomes "text".
    out.push_back({sub.fill(text_member(row, "key"), section), sub.fill(text_member(row, "value"), section),
                   text_member(row, "type", "text") == "file" ? "file" : "text", i});
  }
  return out;
}

// Fills just the texts of the chosen body mode, so a name left behind in another mode's text is
// not reported as unresolved. "binary", "none" and unknown modes have no text to fill.
Result<FilledRequest> fill_request(const json& request, Substituter& sub) {
  FilledRequest f;
  auto method = normalize_method(text_member(request, "method", "GET"));
  if (!method) return Error{method.error()};
  f.method = std::move(*method);
  f.url = sub.fill(text_member(request, "url"), Section::Url);
  for (FilledRow& h : fill_rows(member(request, "headers"), sub, Section::Headers)) {
    const std::string name(trim_unicode_space(h.key.text));
    // A name that is blank after filling drops the row before the check, so an empty line in the
    // header list does not fail the request.
    if (name.empty()) continue;
    const std::string shown_name(trim_unicode_space(h.key.view()));
    if (auto problem = header_problem(name, h.value.text, shown_name, "header")) return Error{*problem};
    // The key is stored untrimmed; copy_of trims it again for whichever copy it makes.
    f.headers.push_back(std::move(h));
  }
  const json& body = member(request, "body");
  f.mode = text_member(body, "mode", "none");
  if (f.mode == "raw") {
    f.content = sub.fill(text_member(body, "raw"), Section::Body);
    f.language = text_member(body, "language", "json");
  } else if (f.mode == "graphql") {
    const json& graphql = member(body, "graphql");
    f.content = sub.fill(text_member(graphql, "query"), Section::Body);
    const std::string variables = text_member(graphql, "variables");
    f.variables = sub.fill(variables, Section::Body);
    // References left after filling can make the JSON unparsable. graphql_json then keeps the
    // variables as text, and the missing name is reported as unresolved instead of as bad JSON.
    f.variables_unresolved = !find_references(f.variables.text).empty();
  } else if (f.mode == "urlencoded") {
    f.rows = fill_rows(member(body, "urlencoded"), sub, Section::Body);
  } else if (f.mode == "form-data") {
    f.rows = fill_rows(member(body, "formData"), sub, Section::Body);
  }
  return f;
}

bool has_header(const std::vector<Pair>& headers, std::string_view name) {
  return auth::header_value(headers, name).has_value();
}

// The type a raw body is labelled with by its language, as the Code dialog and the docs
// show it; a language this table does not know is text.
std::string_view raw_content_type(std::string_view language) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {{"json", "application/json"},
                                                                             {"text", "text/plain"},
                                                                             {"xml", "application/xml"},
                                                                             {"html", "text/html"},
                                                                             {"javascript", "application/javascript"}};
  for (const auto& [name, type] : kTypes) {
    if (name == language) return type;
  }
  return "text/plain";
}

// GraphQL over HTTP: {"query": ..., "variables": ...}; blank variables are {}.
Result<std::string> graphql_json(const FilledRequest& f, bool shown) {
  // Ordered JSON keeps insertion order, so "query" comes first in the bytes and parsed variables
  // are not sorted by name.
  ordered_json doc;
  doc["query"] = shown ? f.content.view() : f.content.text;
  const std::string variables(trim_unicode_space(shown ? f.variables.view() : f.variables.text));
  if (variables.empty()) {
    doc["variables"] = ordered_json::object();
  } else {
    ordered_json parsed = parse_ordered_json(variables);
    if (!parsed.is_discarded()) {
      doc["variables"] = std::move(parsed);
    } else if (shown || f.variables_unresolved) {
      // A mask or a name still unfilled breaks the JSON; the text stays readable as such.
      doc["variables"] = variables;
    } else {
      return Error{"The GraphQL variables are not valid JSON."};
    }
  }
  // Compact output; the replace handler writes U+FFFD for invalid UTF-8, where the default handler
  // would throw.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Called for the clear and for the shown copy, with `pick` choosing which text of each Filled is
// read. The url and header names are trimmed; header values and body texts keep their spaces.
Result<PreparedRequest> copy_of(const FilledRequest& f, bool shown) {
  auto pick = [shown](const Filled& filled) -> const std::string& { return shown ? filled.view() : filled.text; };
  PreparedRequest r;
  r.method = f.method;
  r.url = std::string(trim_unicode_space(pick(f.url)));
  for (const FilledRow& h : f.headers)
    r.headers.push_back({std::string(trim_unicode_space(pick(h.key))), pick(h.value)});
  if (f.mode == "raw") {
    r.body.mode = "raw";
    r.body.content = pick(f.content);
    // Decided on the clear text, so both copies carry the same headers.
    if (!f.content.text.empty() && !has_header(r.headers, "content-type")) {
      r.headers.push_back({"Content-Type", std::string(raw_content_type(f.language))});
    }
  } else if (f.mode == "graphql") {
    auto content = graphql_json(f, shown);
    if (!content) return Error{content.error()};
    r.body.mode = "raw";
    r.body.content = std::move(*content);
    if (!has_header(r.headers, "content-type")) r.headers.push_back({"Content-Type", "application/json"});
  } else if (f.mode == "urlencoded") {
    r.body.mode = "urlencoded";
    for (const FilledRow& row : f.rows) r.body.fields.push_back({pick(row.key), pick(row.value)});
    if (!has_header(r.headers, "content-type")) {
      r.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    }
  } else if (f.mode == "form-data") {
    // No Content-Type is added here, because the boundary it must name exists only once make_body
    // has encoded the parts.
    r.body.mode = "form-data";
    for (const FilledRow& row : f.rows) r.body.parts.push_back({pick(row.key), pick(row.value), row.type, row.index});
  } else if (f.mode == "binary") {
    r.body.mode = "binary";
  }
  return r;
}

// The body's bytes: made here for every mode when the uploads are at hand (the multipart
// boundary then replaces any Content-Type given); unknown (nothing, `known` false) for a
// form-data or file body that the sender on this computer will make.
struct BodyBytes {
  // Nothing here while `known` is true means there is no body, as for mode "none" or a binary send
  // whose upload is not in the map.
  std::optional<std::string> bytes;
  bool known = true;
};

// Changes `r` as well: encoding form-data replaces its Content-Type. It therefore has to run
// before view_of hands the headers to the authorisation.
Result<BodyBytes> make_body(PreparedRequest& r, const Files* files) {
  BodyBytes out;
  if (r.body.mode == "raw") {
    out.bytes = r.body.content;
  } else if (r.body.mode == "urlencoded") {
    out.bytes = form_urlencode(r.body.fields);
  } else if (r.body.mode == "form-data" || r.body.mode == "binary") {
    // A null pointer leaves the body to another sender, while an empty map still has it made here,
    // from whatever text the rows hold.
    out.known = files != nullptr;
    if (!files) return out;
    if (r.body.mode == "binary") {
      if (auto it = files->find("binary"); it != files->end()) out.bytes = it->second.bytes;
      return out;
    }
    std::vector<velmora::Part> parts;
    for (const FormPart& p : r.body.parts) {
      velmora::Part part;
      part.key = p.key;
      auto file = p.type == "file" ? files->find("file_" + std::to_string(p.index)) : files->end();
      if (file != files->end()) {
        part.file_name = file->second.file_name;
        if (!file->second.content_type.empty()) part.content_type = file->second.content_type;
        part.data_base64 = base64::encode(file->second.bytes);
      } else {
        part.value = p.value;  // a file row whose file is not at hand goes as its text
      }
      parts.push_back(std::move(part));
    }
    auto encoded = encode_multipart(parts);
    if (!encoded) return Error{encoded.error()};
    r.headers = auth::set_headers(std::move(r.headers), {{"Content-Type", encoded->content_type()}});
    out.bytes = std::move(encoded->bytes);
  }
  return out;
}

auth::RequestView view_of(const PreparedRequest& r, const BodyBytes& body) {
  auth::RequestView v;
  v.method = r.method;
  v.url = r.url;
  v.headers = r.headers;
  // Set only when the bytes are known; a known but absent body is passed as an empty string.
  if (body.known) v.body = body.bytes.value_or("");
  if (r.body.mode == "urlencoded") {
    v.form_body = true;
    v.form_fields = r.body.fields;
  } else if (r.body.mode == "raw" &&
             auth::header_value(r.headers, "content-type").value_or("").rfind("application/x-www-form-urlencoded", 0) ==
                 0) {
    // A raw body whose Content-Type starts with the form type, also with a suffix such as ";
    // charset=utf-8", is decoded, so a scheme sees its pairs just as it sees those of an
    // urlencoded body.
    v.form_body = true;
    v.form_fields = auth::decode_form(r.body.content);
  }
  return v;
}

// The scheme's settings read through the send's substitution; `shown` reads the caller's copy.
class AuthFields final : public auth::Fields {
 public:
  AuthFields(Substituter& sub, const json& settings, bool builtins, bool shown)
      : m_sub(sub), m_settings(settings), m_builtins(builtins), m_shown(shown) {}

  std::string text(std::string_view field, std::string_view fallback) override {
    auto it = m_settings.is_object() ? m_settings.find(std::string(field)) : m_settings.end();
    // A missing setting, or one that is not a string, takes the fallback, but an empty string
    // counts as given. The fallback is filled like a setting would be.
    const bool given = m_settings.is_object() && it != m_settings.end() && it->is_string();
    return pick(m_sub.fill(given ? it->get_ref<const std::string&>() : std::string(fallback), Section::Auth));
  }
  bool flag(std::string_view field, bool fallback) override {
    if (!m_settings.is_object()) return fallback;
    auto it = m_settings.find(std::string(field));
    return it != m_settings.end() && it->is_boolean() ? it->get<bool>() : fallback;
  }
  std::string fill(std::string_view raw, const auth::Placeholders& placeholders) override {
    return pick(m_sub.fill(raw, Section::Auth, &placeholders, m_builtins));
  }
  std::vector<std::string> names_in(std::string_view raw) override {
    std::vector<std::string> names;
    for (const Reference& r : find_references(raw)) names.emplace_back(r.name);
    return names;
  }
  const json& settings() const override { return m_settings; }

 private:
  // Takes the Filled by value so the chosen text can be moved out. When filling made no separate
  // shown text, the shown reader gets the plain one too.
  std::string pick(Filled filled) const {
    return m_shown && filled.shown ? std::move(*filled.shown) : std::move(filled.text);
  }

  // Held by reference, as the settings are, so both must outlive this object. In prepare the clear
  // and the shown reader share one Substituter.
  Substituter& m_sub;
  const json& m_settings;
  // True just for the "signature" scheme in prepare; the token call passes false.
  bool m_builtins;
  bool m_shown;
};

// Applies the header rule to what the scheme produced, since its settings are filled during
// authorize and have not passed the check in fill_request.
std::optional<std::string> auth_problem(const auth::AuthResult& result) {
  for (const Pair& h : result.headers) {
    if (auto problem = header_problem(h.key, h.value, h.key, "authorization header")) return problem;
  }
  return std::nullopt;
}

void add_auth(PreparedRequest& r, const std::vector<Pair>& headers, const std::vector<Pair>& query) {
  r.url = auth::append_query(r.url, query);
  r.headers = auth::set_headers(std::move(r.headers), headers);
}

// Names stay readable; the values alone are replaced.
std::vector<Pair> masked_values(std::vector<Pair> pairs) {
  for (Pair& p : pairs) p.value = std::string(kMask);
  return pairs;
}

}  // namespace

Result<Prepared> prepare(const PrepareInput& input) {
  Substituter sub(input.sources, input.values);
  auto filled = fill_request(input.request, sub);
  if (!filled) return Error{filled.error()};
  auto request = copy_of(*filled, false);
  if (!request) return Error{request.error()};
  auto body = make_body(*request, input.files);
  if (!body) return Error{body.error()};

  Prepared p;
  p.request = std::move(*request);
  // Copied, not moved, because view_of reads `body` again below.
  p.body_bytes = body->bytes;

  // The settings sit in a member named after the type: for "signature" they are read from the
  // record's "signature" member.
  const std::string type = text_member(input.auth, "type", "none");
  const json& settings = member(input.auth, type.c_str());
  const bool builtins = type == "signature";
  // Taken once and given to both authorize calls; if the values differed between the two, the
  // preview's intermediate values would not match the request that goes out.
  const auth::SigningValues signing = input.values.signing();
  AuthFields fields(sub, settings, builtins, false);
  auth::AuthResult result = auth::authorize(type, fields, view_of(p.request, *body), signing);
  // The scheme's own error takes precedence; its headers are checked when it reported none.
  if (!result.error) result.error = auth_problem(result);
  p.auth_error = result.error;
  // After an error the request stays without authorisation, and check_sendable refuses it because
  // auth_error is set.
  if (!result.error) add_auth(p.request, result.headers, result.query);
  p.curl_auth = result.curl_auth;
  p.username = result.username;
  p.password = result.password;
  p.auth_debug = std::move(result.debug);

  // Read after authorize, since a withheld secret may enter through the scheme's settings alone.
  // Asked any earlier, it would be missed and no shown copy would be made.
  p.masked = sub.withheld_used();
  if (p.masked) {
    auto shown = copy_of(*filled, true);
    if (!shown) return Error{shown.error()};
    // The shown copy signs nothing: it only gives the preview its readable intermediate
    // values, so a body made from uploads is not made again for it.
    BodyBytes shown_body;
    // Form-data and binary bodies count as unknown for the shown run, even when the clear run had
    // their bytes.
    shown_body.known = shown->body.mode != "form-data" && shown->body.mode != "binary";
    if (shown->body.mode == "raw") shown_body.bytes = shown->body.content;
    if (shown->body.mode == "urlencoded") shown_body.bytes = form_urlencode(shown->body.fields);
    if (auto multipart = auth::header_value(p.request.headers, "content-type");
        multipart && input.files && p.request.body.mode == "form-data") {
      // Takes over the Content-Type with the boundary make_body chose, so the shown headers agree
      // with the body that was encoded.
      shown->headers = auth::set_headers(std::move(shown->headers), {{"Content-Type", *multipart}});
    }
    AuthFields shown_fields(sub, settings, builtins, true);
    auth::AuthResult seen = auth::authorize(type, shown_fields, view_of(*shown, shown_body), signing);
    // The clear run decides whether authorisation failed. If just the shown run fails, for
    // instance for lack of body bytes, auth_error stays unset and the debug values are dropped.
    if (!result.error) {
      // A computed value cannot be masked in part: it is hidden whole.
      if (result.derived) {
        // The pairs come from the clear result, so the caller still sees which headers and
        // parameters were added.
        add_auth(*shown, masked_values(result.headers), masked_values(result.query));
      } else {
        // With nothing derived, the shown run's pairs are used, as their texts were read from the
        // caller's copy.
        add_auth(*shown, seen.headers, seen.query);
      }
    } else if (seen.error) {
      // Both runs failed: the message built from the shown texts replaces the one built from the
      // clear texts.
      p.auth_error = seen.error;
    }
    // Replaces the clear run's debug values set above, which were built from unmasked settings.
    p.auth_debug = seen.error ? ordered_json() : std::move(seen.debug);
    p.shown = std::move(*shown);
  }
  // Read after the authorisation, so names missing from its settings are reported together with
  // those of the url, headers and body.
  p.unresolved = sub.unresolved();
  return p;
}

Result<TokenCall> prepare_token_request(const nlohmann::json& oauth2, const Sources& sources,
                                        const SendValues& values) {
  Substituter sub(sources, values);
  AuthFields fields(sub, oauth2, false, false);
  auto request = auth::token_request(fields);
  if (!request) return Error{request.error()};
  // Checked after token_request because the settings are filled as the builder reads them; before
  // that call the list would still be empty. An error from the builder itself is returned first.
  if (auto unresolved = sub.unresolved(); !unresolved.empty()) return Error{unresolved_sentence(unresolved)};
  return TokenCall{std::move(*request), sub.withheld_used()};
}

}  // namespace velmora::backend::sending
