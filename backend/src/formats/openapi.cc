/*
 * Turns a parsed OpenAPI 3 or Swagger 2.0 document into one collection and one environment.
 * Security schemes are read first, then the tag list, then each path's operations, which become
 * saved requests with parameters, body, authorisation and example responses, put in a folder when
 * they carry a tag. Operations look schemes and tags up in maps filled by the earlier passes and
 * add to the list of variables in use, so the environment is put together last. References are
 * resolved on the way, and one shared Reading counts steps, records and written bytes; when it
 * refuses, the methods return early with what they have. Missing bodies and examples are filled
 * from schemas by a bounded sketch.
 */
#include "formats/openapi.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/ordered_json.h"
#include "core/limits.h"
#include "formats/capped_dump.h"
#include "formats/records.h"
#include "formats/refs.h"
#include "formats/values.h"

namespace velmora::backend::formats {
namespace {

// The variables an imported authorisation refers to, made empty in the environment.
struct AuthVariable {
  // A view is enough because the keys are string literals from scheme_auth, which outlive the
  // reader.
  std::string_view key;
  bool secret;
};

// Made once for each scheme the reader can use and copied into the requests that need it, with the
// variables that must then exist in the environment.
struct SchemeAuth {
  Value auth;
  std::vector<AuthVariable> variables;
  std::size_t bytes = 0;  // of its text, written again by every request that names it
};

bool contains_text(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// "{id}" in a path or server URL becomes "{{id}}", the variable reference of a request.
std::string with_references(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '{') {
      std::size_t close = path.find('}', i + 1);
      // An empty "{}" or a brace that is not closed is no reference and is copied character by
      // character. "/users/{id}/posts" gives "/users/{{id}}/posts".
      if (close != std::string_view::npos && close > i + 1) {
        out += "{{";
        out += path.substr(i + 1, close - i - 1);
        out += "}}";
        // The loop's own increment then steps past the closing brace.
        i = close;
        continue;
      }
    }
    out += path[i];
  }
  return out;
}

// Paths are appended straight after {{baseUrl}} and normally begin with a slash, so one left here
// would double it. All trailing slashes go: "/v1//" gives "/v1" and "/" gives an empty text.
std::string without_trailing_slash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Gives a number only for three-character codes that start with 1 to 5: "404" is 4 * 100 + 0 * 10
// + 4. "default" fails on its length and a half range such as "20X" on its last digit, so both
// leave the example without a status.
std::optional<int> status_of(std::string_view code) {
  if (code.size() != 3) return std::nullopt;
  if (code[0] < '1' || code[0] > '5') return std::nullopt;
  // "2XX" ranges stand for their first code.
  if (ascii_lower(code[1]) == 'x' && ascii_lower(code[2]) == 'x') return (code[0] - '0') * 100;
  if (code[1] < '0' || code[1] > '9' || code[2] < '0' || code[2] > '9') return std::nullopt;
  return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

// The amount add_row charges; the flags of a row cost nothing.
std::size_t row_bytes(const Row& row) { return row.key.size() + row.value.size() + row.description.size(); }

// Counts every text the example keeps, headers included, since add_example charges the whole
// example in one go.
std::size_t example_bytes(const Example& example) {
  std::size_t bytes = example.name.size() + example.content_type.size() + example.body.size();
  for (const Header& header : example.headers) bytes += header.key.size() + header.value.size();
  return bytes;
}

// Bytes of the texts a value holds, keys included, and a few for each value: what a copy
// of it costs, found without making one.
std::size_t value_bytes(const Value& value) {
  std::size_t bytes = 0;
  // A list of pending values instead of recursion, so a deeply nested value cannot exhaust the
  // call stack. The order of the visits does not matter for a sum.
  std::vector<const Value*> pending{&value};
  while (!pending.empty()) {
    const Value* at = pending.back();
    pending.pop_back();
    // The flat charge makes values without text count too. {"a":"bc"} costs 8 for the object, 1
    // for the key, and 8 + 2 for the string: 19.
    bytes += 8;
    if (at->is_string()) bytes += at->get_ref<const std::string&>().size();
    if (at->is_object()) {
      for (const auto& [key, child] : at->items()) {
        bytes += key.size();
        pending.push_back(&child);
      }
    } else if (at->is_array()) {
      for (const Value& child : *at) pending.push_back(&child);
    }
  }
  return bytes;
}

// Holds the state of one pass over one document. The maps, the folder indexes and the used
// variables build up during read(), so an instance serves a single call; the document and the
// Reading must outlive it, because members point into them.
class ApiReader {
 public:
  ApiReader(const Value& document, ApiDialect dialect, Reading& reading)
      : m_doc(document), m_dialect(dialect), m_reading(reading), m_refs(document, reading) {}

  Bundle read() {
    Bundle bundle;
    // A refused collection ends the import here with an empty bundle, before anything else is
    // read.
    if (!m_reading.count_collection()) return bundle;
    const Value& info = member(m_doc, "info");
    Collection collection;
    collection.name = name_from(member(info, "title"), "Imported API", kMaxImportedNameLength);
    collection.description = written(info, "description");

    // Must come before the paths: operation_auth compares each operation with m_collection_scheme
    // and looks its scheme up in m_schemes.
    read_schemes();
    // The name is either empty or a key of m_schemes, since read_schemes sets it only from names
    // it has stored, so at() finds it.
    if (!m_collection_scheme.empty()) collection.auth = m_schemes.at(m_collection_scheme).auth;

    // Also ahead of the paths, because a folder takes its description from the tag index at the
    // moment it is made.
    index_tags();
    const Value& paths = m_refs.resolve(member(m_doc, "paths"));
    if (paths.is_object()) {
      for (const auto& [path, entry] : paths.items()) {
        // Running out of steps ends the loop but not the import: the requests read so far are
        // still returned.
        if (!m_reading.step()) break;
        read_path(path, m_refs.resolve(entry), collection.items);
      }
    }

    Environment environment;
    // Uses the collection's name, so it has to stand before the collection is moved into the
    // bundle.
    environment.name = name_from(Value(collection.name), "Imported environment", kMaxNameLength);
    // Every request URL starts with {{baseUrl}}, so this variable is present even when the
    // document names no server and its value is empty.
    environment.variables.push_back({"baseUrl", base_url(), false, true, ""});
    // Complete only now, after the paths: operations with a scheme of their own add its variables
    // as they are read. The values stay empty for the user to fill in.
    for (const AuthVariable& variable : m_used_variables) {
      environment.variables.push_back({std::string(variable.key), "", variable.secret, true, ""});
    }
    bundle.collections.push_back(std::move(collection));
    // The collection is already in the bundle, so a refused environment costs only the
    // environment.
    if (m_reading.count_environment()) {
      for (std::size_t i = 0; i < environment.variables.size(); ++i) m_reading.count_variable();
      bundle.environments.push_back(std::move(environment));
    }
    return bundle;
  }

 private:
  bool swagger() const { return m_dialect == ApiDialect::Swagger2; }

  // Swagger 2.0 builds the address from scheme, host and base path, while OpenAPI 3 uses the first
  // server alone. Without a host only the base path is left, and without a server list the result
  // is empty.
  std::string base_url() {
    if (swagger()) {
      std::string host = text_member(m_doc, "host");
      std::string base_path = text_member(m_doc, "basePath");
      if (host.empty()) return without_trailing_slash(base_path);
      std::string scheme = "https";
      const Value& schemes = member(m_doc, "schemes");
      // The first listed scheme wins over "https", even when "https" is listed later.
      if (schemes.is_array() && !schemes.empty() && schemes[0].is_string()) scheme = schemes[0].get<std::string>();
      return without_trailing_slash(scheme + "://" + host + base_path);
    }
    const Value& servers = member(m_doc, "servers");
    if (!servers.is_array() || servers.empty()) return {};
    const Value& server = m_refs.resolve(servers[0]);
    std::string url = text_member(server, "url");
    const Value& variables = member(server, "variables");
    // Server variables take their defaults; one without a default stays a reference.
    std::string out;
    for (std::size_t i = 0; i < url.size(); ++i) {
      // A brace without a closing one gives npos and is copied as plain text, like any other
      // character.
      std::size_t close = url[i] == '{' ? url.find('}', i + 1) : std::string::npos;
      if (close == std::string::npos) {
        out += url[i];
        continue;
      }
      std::string name = url.substr(i + 1, close - i - 1);
      const Value& fallback = member(member(variables, name), "default");
      // With the default "v2" for "version", "/{version}/api" becomes "/v2/api"; without a default
      // it becomes "/{{version}}/api". A default that is not a string, such as a number, goes
      // through text_of.
      out += fallback.is_null() ? "{{" + name + "}}" : text_of(fallback);
      i = close;
    }
    return without_trailing_slash(out);
  }

  // --- authorisation ---

  std::optional<SchemeAuth> scheme_auth(const Value& scheme) {
    // Each branch starts from default_auth, so the record is complete, and then overwrites the
    // settings of its own kind with {{...}} references. `variables` has to name the same
    // references, or the environment would lack them. An unknown type gives nothing, and
    // read_schemes leaves a note.
    std::string type = ascii_lower(text_member(scheme, "type"));
    SchemeAuth out;
    if (type == "http" || type == "basic") {
      // Swagger 2.0 says "basic" in the type itself; OpenAPI 3 says "http" and names the kind in
      // `scheme`. Both end in the same branches below.
      std::string kind = type == "basic" ? "basic" : ascii_lower(text_member(scheme, "scheme"));
      if (kind == "bearer") {
        out.auth = default_auth("bearer");
        out.auth["bearer"]["token"] = "{{token}}";
        out.variables = {{"token", true}};
        return out;
      }
      if (kind == "basic" || kind == "digest") {
        out.auth = default_auth(kind);
        out.auth[kind]["username"] = "{{username}}";
        out.auth[kind]["password"] = "{{password}}";
        out.variables = {{"username", false}, {"password", true}};
        return out;
      }
      // Other HTTP schemes have no record to fill, so the caller reports them as left out.
      return std::nullopt;
    }
    if (type == "apikey") {
      std::string in = text_member(scheme, "in");
      std::string name = text_member(scheme, "name");
      out.auth = default_auth("apikey");
      if (in == "cookie") {
        // The key's place is a header or the query, so a cookie is sent as a Cookie header: the
        // name "sid" gives the value "sid={{apiKey}}".
        out.auth["apikey"] = {{"key", "Cookie"}, {"value", name + "={{apiKey}}"}, {"in", "header"}};
      } else {
        // Any place other than "query" is treated as a header, a missing one included.
        out.auth["apikey"] = {{"key", name}, {"value", "{{apiKey}}"}, {"in", in == "query" ? "query" : "header"}};
      }
      out.variables = {{"apiKey", true}};
      return out;
    }
    if (type == "oauth2") {
      out.auth = default_auth("oauth2");
      Value& settings = out.auth["oauth2"];
      // The flows the client fetches tokens for itself; any other flow is given a token.
      std::string grant;
      // Stays null when the scheme offers no flow the client can run; otherwise it points at the
      // object that holds `tokenUrl` and `scopes`.
      const Value* flow = nullptr;
      if (swagger()) {
        std::string name = text_member(scheme, "flow");
        if (name == "application") grant = "client_credentials";
        if (name == "password") grant = "password";
        // Swagger 2.0 keeps `tokenUrl` and `scopes` on the scheme itself, so the scheme serves as
        // its own flow.
        if (!grant.empty()) flow = &scheme;
      } else {
        const Value& flows = member(scheme, "flows");
        // When a scheme offers both flows, client credentials win, which spares the user a name
        // and password.
        if (member(flows, "clientCredentials").is_object()) {
          grant = "client_credentials";
          flow = &member(flows, "clientCredentials");
        } else if (member(flows, "password").is_object()) {
          grant = "password";
          flow = &member(flows, "password");
        }
      }
      // Reached for flows such as the authorization code one: the request then carries a token the
      // user supplies through {{accessToken}}.
      if (!flow) {
        settings["accessToken"] = "{{accessToken}}";
        out.variables = {{"accessToken", true}};
        return out;
      }
      settings["grantType"] = grant;
      settings["accessTokenUrl"] = text_member(*flow, "tokenUrl");
      settings["clientId"] = "{{clientId}}";
      settings["clientSecret"] = "{{clientSecret}}";
      std::string scope;
      if (const Value& scopes = member(*flow, "scopes"); scopes.is_object()) {
        // Scopes are the member names, joined by spaces; their descriptions are dropped. {"read":
        // "...", "write": "..."} gives "read write".
        for (const auto& [name, _] : scopes.items()) scope += (scope.empty() ? "" : " ") + name;
      }
      settings["scope"] = scope;
      out.variables = {{"clientId", false}, {"clientSecret", true}};
      // This grant needs the user's own login besides the client's, so both pairs go into the
      // environment.
      if (grant == "password") {
        settings["username"] = "{{username}}";
        settings["password"] = "{{password}}";
        out.variables.push_back({"username", false});
        out.variables.push_back({"password", true});
      }
      return out;
    }
    return std::nullopt;
  }

  // Fills m_schemes and picks the scheme the whole collection uses. Running out of steps returns
  // before the pick, so the collection then has no authorisation of its own.
  void read_schemes() {
    const Value& schemes =
        swagger() ? member(m_doc, "securityDefinitions") : member(member(m_doc, "components"), "securitySchemes");
    if (!schemes.is_object()) return;
    for (const auto& [name, entry] : schemes.items()) {
      const Value& scheme = m_refs.resolve(entry);
      if (!m_reading.step()) return;
      if (auto auth = scheme_auth(scheme)) {
        // Measured once here, because operation_auth charges this amount for every request that
        // gets its own copy.
        auth->bytes = value_bytes(auth->auth);
        m_schemes.emplace(name, std::move(*auth));
        // Only schemes that were kept count, so an unsupported scheme at the top of the list does
        // not become the fallback.
        if (m_first_scheme.empty()) m_first_scheme = name;
      } else {
        m_reading.note("The security scheme \"" + name + "\" (" + text_member(scheme, "type") +
                       ") has no counterpart in Velmora, so it was left out.");
      }
    }
    // The document's first requirement decides when it names a kept scheme. Otherwise the first
    // kept scheme is used, so requests that inherit find an authorisation whenever there is one to
    // offer.
    std::string wanted(first_requirement(member(m_doc, "security")).value_or(""));
    m_collection_scheme = m_schemes.count(wanted) ? wanted : m_first_scheme;
    // Variables enter the environment only for schemes in use: those of the collection here, the
    // others when an operation asks for them.
    if (!m_collection_scheme.empty()) use_variables(m_schemes.at(m_collection_scheme));
  }

  // The scheme named first by a list of security requirements: "" for a list that allows
  // anonymous calls first, nothing when there is no list.
  static std::optional<std::string_view> first_requirement(const Value& security) {
    // Not a list means the operation says nothing about security, which operation_auth must tell
    // apart from an empty list that switches it off.
    if (!security.is_array()) return std::nullopt;
    if (security.empty() || !security[0].is_object() || security[0].empty()) return std::string_view();
    // Only the first name counts: [{"a": []}, {"b": []}] and [{"a": [], "b": []}] both give "a".
    // The view points at the document's own key.
    return std::string_view(security[0].begin().key());
  }

  // Schemes share names: basic and the OAuth password grant both use "username" and "password".
  // The first use sets a variable's place and secret flag, and later ones add nothing. The keys
  // come from a few literals, so a linear search is enough.
  void use_variables(const SchemeAuth& scheme) {
    for (const AuthVariable& variable : scheme.variables) {
      bool known = false;
      for (const AuthVariable& used : m_used_variables) known = known || used.key == variable.key;
      if (!known) m_used_variables.push_back(variable);
    }
  }

  // No list of its own means inherit, and an empty requirement means none. A scheme that was left
  // out or is not defined also falls back to inherit, so the request still has a complete record.
  Value operation_auth(const Value& operation) {
    auto wanted = first_requirement(member(operation, "security"));
    if (!wanted) return default_auth("inherit");
    if (wanted->empty()) return default_auth("none");
    // Inheriting the same scheme avoids writing a copy into every request, and a later change to
    // the collection's settings reaches them all.
    if (*wanted == m_collection_scheme) return default_auth("inherit");
    auto found = m_schemes.find(*wanted);
    if (found == m_schemes.end()) return default_auth("inherit");
    use_variables(found->second);
    // Each copy is charged, since thousands of operations may name one scheme with long texts.
    // When the budget refuses, the request inherits instead.
    if (!m_reading.write_or_refuse(found->second.bytes)) return default_auth("inherit");
    return found->second.auth;
  }

  // --- paths and operations ---

  void read_path(const std::string& path, const Value& path_item, std::vector<Item>& items) {
    if (!path_item.is_object()) return;
    for (const auto& [key, entry] : path_item.items()) {
      if (!m_reading.step()) return;
      // A method is a short word; anything longer is some other member.
      if (key.size() > 16) continue;
      std::string method = ascii_upper(key);
      // Tested before the general method check, which would skip these operations without telling
      // the user.
      if (method == "TRACE") {
        m_reading.note(
            "TRACE operations were left out: a request has one of the methods GET, POST, PUT, PATCH, "
            "DELETE, HEAD and OPTIONS.");
        continue;
      }
      // A path item also has members that are no operations, such as `parameters` and `summary`.
      // They are passed over here; parameters() reads the shared list for each operation.
      if (!is_http_method(method)) continue;
      const Value& operation = m_refs.resolve(entry);
      if (!operation.is_object()) continue;
      std::string tag;
      // Only the first tag decides the folder, so an operation with several tags still becomes one
      // request.
      if (const Value& tags = member(operation, "tags"); tags.is_array() && !tags.empty() && tags[0].is_string())
        tag = trimmed(tags[0].get<std::string>());
      if (tag.empty()) {
        // Counted before it is built, so no work or budget goes into a request the cap would
        // refuse.
        if (!m_reading.count_item()) return;
        items.push_back(read_operation(path, method, path_item, operation));
      } else {
        Item* folder = folder_for(tag, items);
        if (!folder || !m_reading.count_item()) return;
        // `folder` points into `items` and holds only until that list grows. read_operation does
        // not touch the list, so the pointer is still good here.
        folder->children.push_back(read_operation(path, method, path_item, operation));
      }
    }
  }

  // Finds the folder of a tag or makes it at its first use, so folders stand in the order in which
  // operations first name them. Returns null when the item cap is reached. `items` must be the
  // same list at each call, because m_folders holds positions in it.
  Item* folder_for(const std::string& tag, std::vector<Item>& items) {
    auto found = m_folders.find(tag);
    if (found != m_folders.end()) return &items[found->second];
    if (!m_reading.count_item()) return nullptr;
    Item folder;
    folder.kind = Item::Kind::Folder;
    folder.name = name_from(Value(tag), "Untitled", kMaxImportedNameLength);
    // Looked up only when a folder is made, so a tag without operations costs nothing and gets no
    // folder.
    if (auto described = m_tags.find(tag); described != m_tags.end())
      folder.description = written(*described->second, "description");
    // The size before the push is the new folder's index. An index stays right when the list grows
    // and moves its items; a pointer would not.
    m_folders.emplace(tag, items.size());
    items.push_back(std::move(folder));
    return &items.back();
  }

  // The description of each tag the document lists, by name; the last entry of a name
  // is the one that counts.
  void index_tags() {
    const Value& tags = member(m_doc, "tags");
    if (!tags.is_array()) return;
    // Stores pointers to the document's entries, not copies; the description is charged and copied
    // later by folder_for.
    for (const Value& entry : tags) {
      if (!m_reading.step()) return;
      if (const Value& name = member(entry, "name"); name.is_string())
        m_tags.insert_or_assign(name.get<std::string>(), &entry);
    }
  }

  // Path-level parameters with the operation's over them (same name and place).
  std::vector<const Value*> parameters(const Value& path_item, const Value& operation) {
    std::vector<const Value*> out;
    // Name and place -> index in `out`; an operation may list thousands.
    std::map<std::pair<std::string_view, std::string_view>, std::size_t> known;
    // The path's list has to come first, so that an operation's parameter finds the earlier one
    // and replaces it.
    for (const Value* list : {&member(path_item, "parameters"), &member(operation, "parameters")}) {
      if (!list->is_array()) continue;
      for (const Value& entry : *list) {
        if (!m_reading.step()) return out;
        const Value& parameter = m_refs.resolve(entry);
        if (!parameter.is_object()) continue;
        auto [at, added] = known.try_emplace({text_view(parameter, "name"), text_view(parameter, "in")}, out.size());
        if (added) {
          out.push_back(&parameter);
        } else {
          // Replacing in place keeps the order: with "id" and "page" on the path and another
          // "page" on the operation, the result is "id" and then the operation's "page".
          out[at->second] = &parameter;
        }
      }
    }
    return out;
  }

  // A text member as written into a record, charged to the write budget.
  std::string written(const Value& holder, std::string_view name) {
    // A missing member, one that is not a string, and a text the budget refuses all give an empty
    // text, so callers need no check of their own.
    const Value& found = member(holder, name);
    if (!found.is_string() || !m_reading.write(found.get_ref<const std::string&>().size())) return {};
    return found.get<std::string>();
  }

  // `value` as JSON text, made only while it fits what may still be written: the record
  // that keeps it charges it. A text that does not fit closes the write budget.
  std::string dumped(const Value& value, int indent) {
    auto text = capped_dump(value, indent, m_reading.writable());
    if (!text) {
      m_reading.write(m_reading.writable() + 1);
      return {};
    }
    return std::move(*text);
  }

  // A value as the text of a row (text_of).
  std::string row_text(const Value& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return dumped(value, -1);
  }

  // The body text of an example: a text as it is, anything else as indented JSON.
  std::string body_text(const Value& example, bool json) {
    // A text example is kept without quotes even for JSON, since such a string often holds the
    // JSON document itself.
    if (example.is_string()) return row_text(example);
    // For JSON a null example is a real body, "null"; for other types it means there is nothing to
    // show.
    if (example.is_null() && !json) return {};
    return dumped(example, 2);
  }

  // Adds a row when the write budget holds its texts.
  void add_row(std::vector<Row>& rows, Row row) {
    // A row is kept whole or dropped whole, so a key never appears without the value that belongs
    // to it.
    if (!m_reading.write(row_bytes(row))) return;
    rows.push_back(std::move(row));
  }

  // A value written into a parameter or field row: an example, the default, the first
  // allowed value, or nothing. A schema may name another as its own `schema`, and that one
  // the first again, so the search is held to the sketch's depth.
  std::string sample_text(const Value& holder, std::size_t depth = 0) {
    if (depth > kMaxSketchDepth || !m_reading.step()) return {};
    // The first of these that is not null wins: {"default": 10, "enum": [5, 10]} gives "10". A
    // null counts as absent, so the search goes on.
    for (const char* name : {"example", "x-example", "default"}) {
      const Value& found = member(holder, name);
      if (!found.is_null()) return row_text(found);
    }
    if (const Value& examples = member(holder, "examples"); examples.is_object() && !examples.empty()) {
      const Value& first = m_refs.resolve(examples.begin().value());
      if (!member(first, "value").is_null()) return row_text(member(first, "value"));
    }
    if (const Value& allowed = member(holder, "enum"); allowed.is_array() && !allowed.empty())
      return row_text(allowed[0]);
    const Value& schema = m_refs.resolve(member(holder, "schema"));
    // OpenAPI 3 parameters keep their default and enum inside `schema`, so the same search runs on
    // it once the holder has nothing itself. The address check stops a schema that resolves to
    // itself at once, without using up the depth.
    if (schema.is_object() && &schema != &holder) return sample_text(schema, depth + 1);
    return {};
  }

  // Builds one request in a set order: authorisation, parameters, URL, body, examples. The URL
  // needs the finished query rows, and the body needs the Swagger body parameters set aside by the
  // same loop.
  Item read_operation(const std::string& path, const std::string& method, const Value& path_item,
                      const Value& operation) {
    Item item;
    item.kind = Item::Kind::Request;
    std::string fallback = method + " " + path;
    item.name = name_from(member(operation, "summary"), "", kMaxImportedNameLength);
    // The name is the summary, else the operationId, else method and path, as in "GET
    // /users/{id}".
    if (item.name.empty()) item.name = name_from(member(operation, "operationId"), fallback, kMaxImportedNameLength);
    item.description = written(operation, "description");

    Request& request = item.request;
    // What new_request() makes, without the default authorisation it would build only to
    // be replaced at once.
    request.method = method;
    request.auth = operation_auth(operation);
    std::vector<const Value*> body_parameters;
    for (const Value* parameter : parameters(path_item, operation)) {
      // Once a cap has closed the reading, the item goes back as far as it was filled.
      if (!m_reading.ok()) return item;
      std::string_view in = text_view(*parameter, "in");
      // Swagger 2.0 lists the body among the parameters, so these wait for read_swagger_body.
      if (in == "body" || in == "formData") {
        body_parameters.push_back(parameter);
        continue;
      }
      // Path parameters need no row, because with_references turns them into variables in the URL.
      if (in != "query" && in != "header") continue;
      Row row{text_member(*parameter, "name"), sample_text(*parameter), text_member(*parameter, "description")};
      // Header rows are always on, but an optional query parameter is kept switched off, so the
      // request first sends only what the API demands.
      row.enabled = in == "header" || flag_member(*parameter, "required", false);
      add_row(in == "query" ? request.params : request.headers, std::move(row));
    }
    request.url = "{{baseUrl}}" + with_references(path);
    std::string query;
    for (const Row& row : request.params) {
      // Only enabled rows enter the URL, as the model requires. With "page" = 2 on, "q" off and
      // "size" = 10 on, the query is "?page=2&size=10".
      if (row.enabled) query += (query.empty() ? "?" : "&") + row.key + "=" + row.value;
    }
    request.url += query;

    if (swagger()) {
      read_swagger_body(operation, body_parameters, request);
    } else {
      read_body(m_refs.resolve(member(operation, "requestBody")), request);
    }
    read_examples(m_refs.resolve(member(operation, "responses")), operation, item);
    return item;
  }

  // --- bodies ---

  void set_raw(Request& request, const std::string& media_type, std::string language, std::string text) {
    // Charged before anything is set: a refused text leaves the body in mode "none" and adds no
    // Content-Type header.
    if (!m_reading.write(text.size())) return;
    request.body.mode = "raw";
    request.body.language = std::move(language);
    request.body.raw = std::move(text);
    add_row(request.headers, {"Content-Type", media_type, ""});
  }

  // The parts of a media type that give a body: its schema, example and named examples.
  struct Media {
    // References, not copies, so a Media must not outlive the document or the static null that
    // read_swagger_body passes in. Being a plain set of three, it can also be made from a Swagger
    // body parameter.
    const Value& schema;
    const Value& example;
    const Value& examples;
  };

  static Media media_of(const Value& media) {
    return {member(media, "schema"), member(media, "example"), member(media, "examples")};
  }

  // The body of a media type: its mode and content, from its examples or its schema.
  void read_media(const std::string& media_type, const Media& media, Request& request) {
    // The media type is a member name from the file and can be of any length; its first 100
    // characters are enough to recognise it.
    std::string type = ascii_lower(media_type.substr(0, 100));
    if (type.rfind("multipart/", 0) == 0 || type == "application/x-www-form-urlencoded") {
      // Only two kinds reach this branch, so the first letter tells them apart.
      bool multipart = type[0] == 'm';
      std::vector<Row>& rows = multipart ? request.body.form_data : request.body.urlencoded;
      request.body.mode = multipart ? "form-data" : "urlencoded";
      std::vector<std::pair<std::string_view, const Value*>> fields;
      properties(media.schema, 0, fields);
      // Fields may be references themselves, so each is resolved before its sample and description
      // are read.
      for (auto& [name, property] : fields) {
        if (!m_reading.step()) return;
        const Value& resolved = m_refs.resolve(*property);
        Row row{std::string(name), sample_text(resolved), text_member(resolved, "description")};
        row.file = multipart && is_file_schema(resolved);
        // In a file row the value is the name of a chosen file, so a sample text would be taken
        // for one.
        if (row.file) row.value.clear();
        add_row(rows, std::move(row));
      }
      return;
    }
    // Matching a part of the name also catches types such as "application/problem+json". The order
    // below matters: "text/xml" must meet the XML test, and "text/html" its own, before the
    // general "text/" test takes them.
    if (contains_text(type, "json")) {
      set_raw(request, media_type, "json", media_body(media, true));
    } else if (contains_text(type, "xml")) {
      set_raw(request, media_type, "xml", media_body(media, false));
    } else if (type == "text/html") {
      set_raw(request, media_type, "html", media_body(media, false));
    } else if (type.rfind("text/", 0) == 0) {
      set_raw(request, media_type, "text", media_body(media, false));
    } else {
      // A binary body is a file the user picks, so only its Content-Type header can be prepared.
      request.body.mode = "binary";
      add_row(request.headers, {"Content-Type", media_type, ""});
    }
  }

  void read_body(const Value& request_body, Request& request) {
    const Value& content = member(request_body, "content");
    if (!content.is_object() || content.empty()) return;
    // A request has one body, so the first media type listed is used and the others are passed
    // over.
    read_media(content.begin().key(), media_of(m_refs.resolve(content.begin().value())), request);
  }

  void read_swagger_body(const Value& operation, const std::vector<const Value*>& body_parameters, Request& request) {
    if (body_parameters.empty()) return;
    // The operation's own list wins over the document's; with neither, JSON is assumed.
    std::string consumes = "application/json";
    for (const Value* list : {&member(operation, "consumes"), &member(m_doc, "consumes")}) {
      if (list->is_array() && !list->empty() && (*list)[0].is_string()) {
        consumes = (*list)[0].get<std::string>();
        break;
      }
    }
    std::vector<const Value*> fields;
    for (const Value* parameter : body_parameters) {
      // A parameter in "body" is the whole body, so it ends the search, and any form fields
      // gathered before it are not used.
      if (text_view(*parameter, "in") == "body") {
        // Static because Media keeps a reference, which must still be valid while read_media runs.
        static const Value kNone;
        std::string type = ascii_lower(consumes.substr(0, 100));
        // A body parameter describes its content by one schema, not by form fields, so a form type
        // is replaced by JSON.
        read_media(contains_text(type, "form") ? "application/json" : consumes,
                   {member(*parameter, "schema"), member(*parameter, "x-example"), kNone}, request);
        return;
      }
      fields.push_back(parameter);
    }
    bool multipart = ascii_lower(consumes.substr(0, 100)).rfind("multipart/", 0) == 0;
    // A file can only travel in a multipart body, so a single file field switches the whole form
    // over, whatever `consumes` says. This is settled before any row is added, since it picks the
    // list the rows go into.
    for (const Value* field : fields) multipart = multipart || text_view(*field, "type") == "file";
    request.body.mode = multipart ? "form-data" : "urlencoded";
    for (const Value* field : fields) {
      if (!m_reading.ok()) return;
      Row row{text_member(*field, "name"), sample_text(*field), text_member(*field, "description")};
      row.file = multipart && text_view(*field, "type") == "file";
      if (row.file) row.value.clear();
      add_row(multipart ? request.body.form_data : request.body.urlencoded, std::move(row));
    }
  }

  // Any one of these marks is enough, because the dialects and their versions describe file
  // contents in different ways.
  static bool is_file_schema(const Value& schema) {
    std::string_view format = text_view(schema, "format");
    return text_view(schema, "type") == "file" || format == "binary" || format == "base64" ||
           !member(schema, "contentMediaType").is_null();
  }

  // The properties of an object schema, those of its allOf parts included, in order, added
  // to `out`. Parts may name the same schema many times over, each naming more, so every
  // schema and property met is a step.
  void properties(const Value& schema_node, std::size_t depth,
                  std::vector<std::pair<std::string_view, const Value*>>& out) {
    // The depth ends chains of allOf that lead back to themselves; the steps end wide ones that
    // stay shallow.
    if (depth > kMaxSketchDepth || !m_reading.step()) return;
    const Value& schema = m_refs.resolve(schema_node);
    if (!schema.is_object()) return;
    if (const Value& parts = member(schema, "allOf"); parts.is_array()) {
      for (const Value& part : parts) {
        properties(part, depth + 1, out);
        if (!m_reading.ok()) return;
      }
    }
    if (const Value& list = member(schema, "properties"); list.is_object()) {
      for (const auto& [name, property] : list.items()) {
        if (!m_reading.step()) return;
        // Both halves of the pair point into the document and the property is left unresolved, so
        // gathering fields copies nothing.
        out.emplace_back(name, &property);
      }
    }
  }

  // --- examples ---

  // The body text of a media type: its example, its first named example, or (for JSON)
  // a sketch of its schema.
  std::string media_body(const Media& media, bool json) {
    // An example written by the API's author is preferred to one made from the schema.
    if (!media.example.is_null()) return body_text(media.example, json);
    if (media.examples.is_object() && !media.examples.empty()) {
      return body_text(member(m_refs.resolve(media.examples.begin().value()), "value"), json);
    }
    // Only JSON can be sketched, so other types without an example get an empty body. JSON without
    // a schema gives "null", which is still valid JSON.
    if (!json || media.schema.is_null()) return json ? "null" : "";
    return sketch_text(media.schema);
  }

  // A schema's sketch as body text. A sketch of a reference depends on nothing but the
  // reference's text, and generated documents name the same schema for a request body and
  // its responses, so each is sketched and written once.
  std::string sketch_text(const Value& schema) {
    std::string_view ref = References::target(schema);
    if (!ref.empty()) {
      // The text is reused, but each record that keeps it is still charged for it by set_raw or
      // add_example.
      if (auto known = m_sketches.find(ref); known != m_sketches.end()) return known->second;
    }
    // A new allowance for each sketch, so one huge schema does not starve those after it; the
    // steps of the Reading still bound them all together.
    std::size_t budget = kMaxSketchValues;
    std::vector<std::string_view> open;
    std::string text = body_text(sketch(schema, 0, open, budget), true);
    // Once the reading has closed, the sketch may be cut short, so it is not remembered.
    if (!ref.empty() && m_reading.ok()) m_sketches.emplace(std::string(ref), text);
    return text;
  }

  // A sample value for a schema: its own example, default or first allowed value where it
  // has one, else a value of its type. A schema met again inside itself stops as {}.
  Value sketch(const Value& node, std::size_t depth, std::vector<std::string_view>& open, std::size_t& budget) {
    // Any of the three limits ends this branch as null, and the values already made around it are
    // kept.
    if (budget == 0 || depth > kMaxSketchDepth || !m_reading.step()) return Value();
    --budget;
    if (std::string_view ref = References::target(node); !ref.empty()) {
      for (std::string_view seen : open) {
        // `open` holds the references now being expanded. A Node whose "children" is an array of
        // Node gives {"children": [{}]}: the inner Node is still open, so it becomes {}.
        if (seen == ref) return Value::object();
      }
      open.push_back(ref);
      Value out = sketch(m_refs.resolve(node), depth, open, budget);
      // Taken off again so that a sibling may use the same schema; only a schema inside itself
      // counts as a loop.
      open.pop_back();
      return out;
    }
    if (!node.is_object()) return Value();
    for (const char* name : {"example", "default", "const"}) {
      if (const Value& found = member(node, name); !found.is_null()) return copied(found);
    }
    for (const char* name : {"examples", "enum"}) {
      if (const Value& found = member(node, name); found.is_array() && !found.empty()) return copied(found[0]);
    }
    if (const Value& parts = member(node, "allOf"); parts.is_array() && !parts.empty()) {
      Value merged;
      std::optional<MemberIndex> members;  // of `merged` once it is an object
      for (const Value& part : parts) {
        Value piece = sketch(part, depth + 1, open, budget);
        // Object pieces are merged member by member. A piece of another kind is kept only while
        // nothing has been made yet, and null pieces change nothing.
        if (piece.is_object() && (merged.is_object() || merged.is_null())) {
          if (merged.is_null()) merged = Value::object();
          if (!members) members.emplace(merged);
          for (auto& [name, value] : piece.items()) members->set(name, std::move(value));
        } else if (merged.is_null()) {
          merged = std::move(piece);
        }
      }
      return merged;
    }
    for (const char* name : {"oneOf", "anyOf"}) {
      // One alternative is enough for a sample, so the first is taken.
      if (const Value& parts = member(node, name); parts.is_array() && !parts.empty())
        return sketch(parts[0], depth + 1, open, budget);
    }
    std::string_view type = text_view(node, "type");
    if (const Value& types = member(node, "type"); types.is_array()) {
      for (const Value& entry : types) {
        // A type list such as ["null", "string"] means a value that may be null; the first real
        // type, here "string", makes the more useful sample.
        if (entry.is_string() && entry != "null") {
          type = entry.get_ref<const std::string&>();
          break;
        }
      }
    }
    // Schemas often leave the type out, so it is inferred from their members. `items` is tested
    // last and therefore wins when both are there.
    if (type.empty()) {
      if (member(node, "properties").is_object()) type = "object";
      if (!member(node, "items").is_null()) type = "array";
    }
    if (type == "object") {
      Value out = Value::object();
      if (const Value& list = member(node, "properties"); list.is_object()) {
        // The names are already distinct, and room made first spares the document type's
        // member list from copying what it holds, deeply, each time it grows.
        auto& members = out.get_ref<Value::object_t&>();
        members.reserve(list.size());
        for (const auto& [name, property] : list.items())
          members.emplace_back(name, sketch(property, depth + 1, open, budget));
      }
      return out;
    }
    if (type == "array") {
      Value out = Value::array();
      // One element shows the shape; an array without `items` stays empty.
      if (const Value& items = member(node, "items"); !items.is_null())
        out.push_back(sketch(items, depth + 1, open, budget));
      return out;
    }
    if (type == "integer" || type == "number") return 0;
    if (type == "boolean") return true;
    if (type == "string") {
      std::string_view format = text_view(node, "format");
      // Fixed texts of the right form, so the same document gives the same sketch at every import.
      // A format not listed here falls through to "string".
      if (format == "date") return "2024-01-01";
      if (format == "date-time") return "2024-01-01T00:00:00Z";
      if (format == "email") return "user@example.com";
      if (format == "uuid") return "00000000-0000-0000-0000-000000000000";
      if (format == "uri" || format == "url") return "https://example.com";
      return "string";
    }
    return Value();
  }

  // A sketch's copy of an example the schema holds, charged as written, since a sketch may
  // hold many copies of one large example before it is written out.
  Value copied(const Value& example) {
    // When the charge is refused the sketch holds null in place of the example.
    if (!m_reading.write(value_bytes(example))) return Value();
    return example;
  }

  std::vector<Header> response_headers(const Value& response) {
    std::vector<Header> out;
    if (const Value& headers = member(response, "headers"); headers.is_object()) {
      for (const auto& [name, entry] : headers.items()) {
        if (!m_reading.step()) return out;
        // The example has its own content_type, set from the media type, so a second copy among
        // the headers could contradict it.
        if (equals_ignore_case(name, "content-type")) continue;
        // Charged as made too, since every header of a response is made before its example
        // is kept.
        Header header{name, sample_text(m_refs.resolve(entry))};
        if (!m_reading.write(header.key.size() + header.value.size())) return out;
        out.push_back(std::move(header));
      }
    }
    return out;
  }

  // Adds an example when the cap on examples and the write budget hold it.
  void add_example(Item& item, Example example) {
    if (!m_reading.count_example()) return;
    // An example is kept whole or not at all; a refusal is reported to the Reading through
    // cut_example.
    if (!m_reading.write(example_bytes(example))) {
      m_reading.cut_example();
      return;
    }
    item.examples.push_back(std::move(example));
  }

  // Gives each response one example, or one for each named example when its media type has
  // several. `operation` is passed along because a Swagger 2.0 operation states its response types
  // in `produces`.
  void read_examples(const Value& responses, const Value& operation, Item& item) {
    if (!responses.is_object()) return;
    for (const auto& [code, entry] : responses.items()) {
      if (!m_reading.step()) return;
      const Value& response = m_refs.resolve(entry);
      if (!response.is_object()) continue;
      Example base;
      base.name = name_from(member(response, "description"), code, kMaxImportedNameLength);
      // A "default" response has no number, so its example is kept without a status.
      base.status = status_of(code);
      base.headers = response_headers(response);
      if (swagger()) {
        read_swagger_examples(response, operation, base, item);
        continue;
      }
      const Value& content = member(response, "content");
      if (!content.is_object() || content.empty()) {
        // A response without content, a 204 for instance, still gives an example with its name,
        // status and headers.
        add_example(item, std::move(base));
        continue;
      }
      std::string media_type = content.begin().key();
      const Value& media = m_refs.resolve(content.begin().value());
      bool json = contains_text(ascii_lower(media_type), "json");
      base.content_type = media_type;
      // Two or more named examples become an example each. A single one goes through media_body
      // below and keeps the response's name.
      if (const Value& examples = member(media, "examples"); examples.is_object() && examples.size() > 1) {
        for (const auto& [key, value] : examples.items()) {
          if (!m_reading.step()) return;
          const Value& named = m_refs.resolve(value);
          // Each starts from a copy of the base, so status, headers and content type are the same
          // in all of them.
          Example example = base;
          example.name = name_from(member(named, "summary"), key, kMaxImportedNameLength);
          example.body = body_text(member(named, "value"), json);
          add_example(item, std::move(example));
        }
        continue;
      }
      base.body = media_body(media_of(media), json);
      add_example(item, std::move(base));
    }
  }

  // `base` is taken by value because it is copied for each media type, or completed and moved when
  // there is only a schema.
  void read_swagger_examples(const Value& response, const Value& operation, Example base, Item& item) {
    if (const Value& examples = member(response, "examples"); examples.is_object() && !examples.empty()) {
      // Swagger 2.0 keys these examples by media type, so each entry brings its own content type.
      for (const auto& [media_type, value] : examples.items()) {
        if (!m_reading.step()) return;
        Example example = base;
        example.content_type = media_type;
        example.body = body_text(value, contains_text(ascii_lower(media_type), "json"));
        add_example(item, std::move(example));
      }
      return;
    }
    const Value& schema = member(response, "schema");
    if (!schema.is_null()) {
      base.content_type = "application/json";
      for (const Value* list : {&member(operation, "produces"), &member(m_doc, "produces")}) {
        if (list->is_array() && !list->empty() && (*list)[0].is_string()) {
          base.content_type = (*list)[0].get<std::string>();
          break;
        }
      }
      bool json = contains_text(ascii_lower(base.content_type), "json");
      // Only JSON can be sketched; for other types the example keeps its content type and has an
      // empty body.
      if (json) base.body = sketch_text(schema);
    }
    // Also reached by a response with neither examples nor schema, which still records its name,
    // status and headers.
    add_example(item, std::move(base));
  }

  const Value& m_doc;
  ApiDialect m_dialect;
  Reading& m_reading;
  References m_refs;
  // The transparent comparison lets operation_auth search with a view into the document, without
  // making a string.
  std::map<std::string, SchemeAuth, std::less<>> m_schemes;
  std::string m_first_scheme;
  std::string m_collection_scheme;
  // In order of first use, the collection's scheme first; read() lists them in this order after
  // baseUrl.
  std::vector<AuthVariable> m_used_variables;
  std::map<std::string, std::size_t> m_folders;          // tag -> index among the top items
  std::unordered_map<std::string, const Value*> m_tags;  // name -> the document's entry for it
  // Hash and equality accept views, so a lookup by reference makes no string.
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> m_sketches;  // "$ref" -> body text
};

}  // namespace

// The reader lives only for this call. The bundle owns its texts and values, so the document may
// go as soon as this returns.
Bundle read_openapi(const Value& document, ApiDialect dialect, Reading& reading) {
  return ApiReader(document, dialect, reading).read();
}

}  // namespace velmora::backend::formats
