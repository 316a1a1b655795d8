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
#include "core/limits.h"
#include "formats/records.h"
#include "formats/refs.h"
#include "formats/values.h"

namespace velmora::backend::formats {
namespace {

// The variables an imported authorisation refers to, made empty in the environment.
struct AuthVariable {
  std::string_view key;
  bool secret;
};

struct SchemeAuth {
  Value auth;
  std::vector<AuthVariable> variables;
};

bool contains_text(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// "{id}" in a path or server URL becomes "{{id}}", the variable reference of a request.
std::string with_references(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '{') {
      std::size_t close = path.find('}', i + 1);
      if (close != std::string_view::npos && close > i + 1) {
        out += "{{";
        out += path.substr(i + 1, close - i - 1);
        out += "}}";
        i = close;
        continue;
      }
    }
    out += path[i];
  }
  return out;
}

std::string without_trailing_slash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::optional<int> status_of(std::string_view code) {
  if (code.size() != 3) return std::nullopt;
  if (code[0] < '1' || code[0] > '5') return std::nullopt;
  // "2XX" ranges stand for their first code.
  if (ascii_lower(code[1]) == 'x' && ascii_lower(code[2]) == 'x') return (code[0] - '0') * 100;
  if (code[1] < '0' || code[1] > '9' || code[2] < '0' || code[2] > '9') return std::nullopt;
  return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

std::string body_text(const Value& example, bool json) {
  if (example.is_string()) return example.get<std::string>();
  if (example.is_null() && !json) return {};
  return example.dump(2, ' ', false, Value::error_handler_t::replace);
}

class ApiReader {
 public:
  ApiReader(const Value& document, ApiDialect dialect, Reading& reading)
      : m_doc(document), m_dialect(dialect), m_reading(reading), m_refs(document, reading) {}

  Bundle read() {
    Bundle bundle;
    if (!m_reading.count_collection()) return bundle;
    const Value& info = member(m_doc, "info");
    Collection collection;
    collection.name = name_from(member(info, "title"), "Imported API", kMaxImportedNameLength);
    collection.description = text_member(info, "description");

    read_schemes();
    if (!m_collection_scheme.empty()) collection.auth = m_schemes.at(m_collection_scheme).auth;

    const Value& paths = m_refs.resolve(member(m_doc, "paths"));
    if (paths.is_object()) {
      for (const auto& [path, entry] : paths.items()) {
        if (!m_reading.ok()) break;
        read_path(path, m_refs.resolve(entry), collection.items);
      }
    }

    Environment environment;
    environment.name = name_from(Value(collection.name), "Imported environment", kMaxNameLength);
    environment.variables.push_back({"baseUrl", base_url(), false, true, ""});
    for (const AuthVariable& variable : m_used_variables) {
      environment.variables.push_back({std::string(variable.key), "", variable.secret, true, ""});
    }
    bundle.collections.push_back(std::move(collection));
    if (m_reading.count_environment()) {
      for (std::size_t i = 0; i < environment.variables.size(); ++i) m_reading.count_variable();
      bundle.environments.push_back(std::move(environment));
    }
    return bundle;
  }

 private:
  bool swagger() const { return m_dialect == ApiDialect::Swagger2; }

  std::string base_url() {
    if (swagger()) {
      std::string host = text_member(m_doc, "host");
      std::string base_path = text_member(m_doc, "basePath");
      if (host.empty()) return without_trailing_slash(base_path);
      std::string scheme = "https";
      const Value& schemes = member(m_doc, "schemes");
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
      std::size_t close = url[i] == '{' ? url.find('}', i + 1) : std::string::npos;
      if (close == std::string::npos) {
        out += url[i];
        continue;
      }
      std::string name = url.substr(i + 1, close - i - 1);
      const Value& fallback = member(member(variables, name), "default");
      out += fallback.is_null() ? "{{" + name + "}}" : text_of(fallback);
      i = close;
    }
    return without_trailing_slash(out);
  }

  // --- authorisation ---

  std::optional<SchemeAuth> scheme_auth(const Value& scheme) {
    std::string type = ascii_lower(text_member(scheme, "type"));
    SchemeAuth out;
    if (type == "http" || type == "basic") {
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
      return std::nullopt;
    }
    if (type == "apikey") {
      std::string in = text_member(scheme, "in");
      std::string name = text_member(scheme, "name");
      out.auth = default_auth("apikey");
      if (in == "cookie") {
        out.auth["apikey"] = {{"key", "Cookie"}, {"value", name + "={{apiKey}}"}, {"in", "header"}};
      } else {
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
      const Value* flow = nullptr;
      if (swagger()) {
        std::string name = text_member(scheme, "flow");
        if (name == "application") grant = "client_credentials";
        if (name == "password") grant = "password";
        if (!grant.empty()) flow = &scheme;
      } else {
        const Value& flows = member(scheme, "flows");
        if (member(flows, "clientCredentials").is_object()) {
          grant = "client_credentials";
          flow = &member(flows, "clientCredentials");
        } else if (member(flows, "password").is_object()) {
          grant = "password";
          flow = &member(flows, "password");
        }
      }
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
        for (const auto& [name, _] : scopes.items()) scope += (scope.empty() ? "" : " ") + name;
      }
      settings["scope"] = scope;
      out.variables = {{"clientId", false}, {"clientSecret", true}};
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

  void read_schemes() {
    const Value& schemes =
        swagger() ? member(m_doc, "securityDefinitions") : member(member(m_doc, "components"), "securitySchemes");
    if (!schemes.is_object()) return;
    for (const auto& [name, entry] : schemes.items()) {
      const Value& scheme = m_refs.resolve(entry);
      if (auto auth = scheme_auth(scheme)) {
        m_schemes.emplace(name, std::move(*auth));
        if (m_first_scheme.empty()) m_first_scheme = name;
      } else {
        m_reading.note("The security scheme \"" + name + "\" (" + text_member(scheme, "type") +
                       ") has no counterpart in Velmora, so it was left out.");
      }
    }
    std::string wanted = first_requirement(member(m_doc, "security")).value_or("");
    m_collection_scheme = m_schemes.count(wanted) ? wanted : m_first_scheme;
    if (!m_collection_scheme.empty()) use_variables(m_schemes.at(m_collection_scheme));
  }

  // The scheme named first by a list of security requirements: "" for a list that allows
  // anonymous calls first, nothing when there is no list.
  static std::optional<std::string> first_requirement(const Value& security) {
    if (!security.is_array()) return std::nullopt;
    if (security.empty() || !security[0].is_object() || security[0].empty()) return std::string();
    return security[0].begin().key();
  }

  void use_variables(const SchemeAuth& scheme) {
    for (const AuthVariable& variable : scheme.variables) {
      bool known = false;
      for (const AuthVariable& used : m_used_variables) known = known || used.key == variable.key;
      if (!known) m_used_variables.push_back(variable);
    }
  }

  Value operation_auth(const Value& operation) {
    auto wanted = first_requirement(member(operation, "security"));
    if (!wanted) return default_auth("inherit");
    if (wanted->empty()) return default_auth("none");
    if (*wanted == m_collection_scheme) return default_auth("inherit");
    auto found = m_schemes.find(*wanted);
    if (found == m_schemes.end()) return default_auth("inherit");
    use_variables(found->second);
    return found->second.auth;
  }

  // --- paths and operations ---

  void read_path(const std::string& path, const Value& path_item, std::vector<Item>& items) {
    if (!path_item.is_object()) return;
    for (const auto& [key, entry] : path_item.items()) {
      if (!m_reading.ok()) return;
      std::string method = ascii_upper(key);
      if (method == "TRACE") {
        m_reading.note(
            "TRACE operations were left out: a request has one of the methods GET, POST, PUT, PATCH, "
            "DELETE, HEAD and OPTIONS.");
        continue;
      }
      if (!is_http_method(method)) continue;
      const Value& operation = m_refs.resolve(entry);
      if (!operation.is_object()) continue;
      std::string tag;
      if (const Value& tags = member(operation, "tags"); tags.is_array() && !tags.empty() && tags[0].is_string())
        tag = trimmed(tags[0].get<std::string>());
      if (tag.empty()) {
        if (!m_reading.count_item()) return;
        items.push_back(read_operation(path, method, path_item, operation));
      } else {
        Item* folder = folder_for(tag, items);
        if (!folder || !m_reading.count_item()) return;
        folder->children.push_back(read_operation(path, method, path_item, operation));
      }
    }
  }

  Item* folder_for(const std::string& tag, std::vector<Item>& items) {
    auto found = m_folders.find(tag);
    if (found != m_folders.end()) return &items[found->second];
    if (!m_reading.count_item()) return nullptr;
    Item folder;
    folder.kind = Item::Kind::Folder;
    folder.name = name_from(Value(tag), "Untitled", kMaxImportedNameLength);
    if (const Value& tags = member(m_doc, "tags"); tags.is_array()) {
      for (const Value& entry : tags) {
        if (text_member(entry, "name") == tag) folder.description = text_member(entry, "description");
      }
    }
    m_folders.emplace(tag, items.size());
    items.push_back(std::move(folder));
    return &items.back();
  }

  // Path-level parameters with the operation's over them (same name and place).
  std::vector<const Value*> parameters(const Value& path_item, const Value& operation) {
    std::vector<const Value*> out;
    for (const Value* list : {&member(path_item, "parameters"), &member(operation, "parameters")}) {
      if (!list->is_array()) continue;
      for (const Value& entry : *list) {
        const Value& parameter = m_refs.resolve(entry);
        if (!parameter.is_object()) continue;
        std::string name = text_member(parameter, "name");
        std::string in = text_member(parameter, "in");
        bool replaced = false;
        for (const Value*& kept : out) {
          if (text_member(*kept, "name") == name && text_member(*kept, "in") == in) {
            kept = &parameter;
            replaced = true;
          }
        }
        if (!replaced) out.push_back(&parameter);
      }
    }
    return out;
  }

  // A value written into a parameter or field row: an example, the default, the first
  // allowed value, or nothing.
  std::string sample_text(const Value& holder) {
    for (const char* name : {"example", "x-example", "default"}) {
      const Value& found = member(holder, name);
      if (!found.is_null()) return text_of(found);
    }
    if (const Value& examples = member(holder, "examples"); examples.is_object() && !examples.empty()) {
      const Value& first = m_refs.resolve(examples.begin().value());
      if (!member(first, "value").is_null()) return text_of(member(first, "value"));
    }
    if (const Value& allowed = member(holder, "enum"); allowed.is_array() && !allowed.empty())
      return text_of(allowed[0]);
    const Value& schema = m_refs.resolve(member(holder, "schema"));
    if (schema.is_object() && &schema != &holder) return sample_text(schema);
    return {};
  }

  Item read_operation(const std::string& path, const std::string& method, const Value& path_item,
                      const Value& operation) {
    Item item;
    item.kind = Item::Kind::Request;
    std::string fallback = method + " " + path;
    item.name = name_from(member(operation, "summary"), "", kMaxImportedNameLength);
    if (item.name.empty()) item.name = name_from(member(operation, "operationId"), fallback, kMaxImportedNameLength);
    item.description = text_member(operation, "description");

    Request& request = item.request;
    // What new_request() makes, without the default authorisation it would build only to
    // be replaced at once.
    request.method = method;
    request.auth = operation_auth(operation);
    std::vector<const Value*> body_parameters;
    for (const Value* parameter : parameters(path_item, operation)) {
      std::string in = text_member(*parameter, "in");
      Row row{text_member(*parameter, "name"), sample_text(*parameter), text_member(*parameter, "description")};
      if (in == "query") {
        row.enabled = flag_member(*parameter, "required", false);
        request.params.push_back(std::move(row));
      } else if (in == "header") {
        request.headers.push_back(std::move(row));
      } else if (in == "body" || in == "formData") {
        body_parameters.push_back(parameter);
      }
    }
    request.url = "{{baseUrl}}" + with_references(path);
    std::string query;
    for (const Row& row : request.params) {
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
    request.body.mode = "raw";
    request.body.language = std::move(language);
    request.body.raw = std::move(text);
    request.headers.push_back({"Content-Type", media_type, ""});
  }

  // The body of a media type: its mode and content, from its examples or its schema.
  void read_media(const std::string& media_type, const Value& media, Request& request) {
    std::string type = ascii_lower(media_type);
    const Value& schema = member(media, "schema");
    if (type.rfind("multipart/", 0) == 0 || type == "application/x-www-form-urlencoded") {
      bool multipart = type[0] == 'm';
      std::vector<Row>& rows = multipart ? request.body.form_data : request.body.urlencoded;
      request.body.mode = multipart ? "form-data" : "urlencoded";
      for (auto& [name, property] : properties(schema)) {
        const Value& resolved = m_refs.resolve(*property);
        Row row{name, sample_text(resolved), text_member(resolved, "description")};
        row.file = multipart && is_file_schema(resolved);
        if (row.file) row.value.clear();
        rows.push_back(std::move(row));
      }
      return;
    }
    if (contains_text(type, "json")) {
      set_raw(request, media_type, "json", media_body(media, schema, true));
    } else if (contains_text(type, "xml")) {
      set_raw(request, media_type, "xml", media_body(media, Value(), false));
    } else if (type == "text/html") {
      set_raw(request, media_type, "html", media_body(media, Value(), false));
    } else if (type.rfind("text/", 0) == 0) {
      set_raw(request, media_type, "text", media_body(media, Value(), false));
    } else {
      request.body.mode = "binary";
      request.headers.push_back({"Content-Type", media_type, ""});
    }
  }

  void read_body(const Value& request_body, Request& request) {
    const Value& content = member(request_body, "content");
    if (!content.is_object() || content.empty()) return;
    read_media(content.begin().key(), m_refs.resolve(content.begin().value()), request);
  }

  void read_swagger_body(const Value& operation, const std::vector<const Value*>& body_parameters, Request& request) {
    if (body_parameters.empty()) return;
    std::string consumes = "application/json";
    for (const Value* list : {&member(operation, "consumes"), &member(m_doc, "consumes")}) {
      if (list->is_array() && !list->empty() && (*list)[0].is_string()) {
        consumes = (*list)[0].get<std::string>();
        break;
      }
    }
    std::vector<const Value*> fields;
    for (const Value* parameter : body_parameters) {
      if (text_member(*parameter, "in") == "body") {
        Value media = {{"schema", member(*parameter, "schema")}};
        if (const Value& example = member(*parameter, "x-example"); !example.is_null()) media["example"] = example;
        std::string type = ascii_lower(consumes);
        read_media(contains_text(type, "form") ? "application/json" : consumes, media, request);
        return;
      }
      fields.push_back(parameter);
    }
    bool multipart = ascii_lower(consumes).rfind("multipart/", 0) == 0;
    for (const Value* field : fields) multipart = multipart || text_member(*field, "type") == "file";
    request.body.mode = multipart ? "form-data" : "urlencoded";
    for (const Value* field : fields) {
      Row row{text_member(*field, "name"), sample_text(*field), text_member(*field, "description")};
      row.file = multipart && text_member(*field, "type") == "file";
      if (row.file) row.value.clear();
      (multipart ? request.body.form_data : request.body.urlencoded).push_back(std::move(row));
    }
  }

  static bool is_file_schema(const Value& schema) {
    std::string format = text_member(schema, "format");
    return text_member(schema, "type") == "file" || format == "binary" || format == "base64" ||
           !member(schema, "contentMediaType").is_null();
  }

  // The properties of an object schema, those of its allOf parts included, in order.
  std::vector<std::pair<std::string, const Value*>> properties(const Value& schema_node, std::size_t depth = 0) {
    std::vector<std::pair<std::string, const Value*>> out;
    const Value& schema = m_refs.resolve(schema_node);
    if (!schema.is_object() || depth > kMaxSketchDepth) return out;
    if (const Value& parts = member(schema, "allOf"); parts.is_array()) {
      for (const Value& part : parts) {
        for (auto& entry : properties(part, depth + 1)) out.push_back(std::move(entry));
      }
    }
    if (const Value& list = member(schema, "properties"); list.is_object()) {
      for (const auto& [name, property] : list.items()) out.emplace_back(name, &property);
    }
    return out;
  }

  // --- examples ---

  // The body text of a media type: its example, its first named example, or (for JSON)
  // a sketch of its schema.
  std::string media_body(const Value& media, const Value& schema, bool json) {
    if (const Value& example = member(media, "example"); !example.is_null()) return body_text(example, json);
    if (const Value& examples = member(media, "examples"); examples.is_object() && !examples.empty()) {
      return body_text(member(m_refs.resolve(examples.begin().value()), "value"), json);
    }
    if (!json || schema.is_null()) return body_text(Value(), json);
    return sketch_text(schema);
  }

  // A schema's sketch as body text. A sketch of a reference depends on nothing but the
  // reference's text, and generated documents name the same schema for a request body and
  // its responses, so each is sketched and written once.
  std::string sketch_text(const Value& schema) {
    std::string_view ref = References::target(schema);
    if (!ref.empty()) {
      if (auto known = m_sketches.find(ref); known != m_sketches.end()) return known->second;
    }
    std::size_t budget = kMaxSketchValues;
    std::vector<std::string_view> open;
    std::string text = body_text(sketch(schema, 0, open, budget), true);
    if (!ref.empty() && m_reading.ok()) m_sketches.emplace(std::string(ref), text);
    return text;
  }

  // A sample value for a schema: its own example, default or first allowed value where it
  // has one, else a value of its type. A schema met again inside itself stops as {}.
  Value sketch(const Value& node, std::size_t depth, std::vector<std::string_view>& open, std::size_t& budget) {
    if (budget == 0 || depth > kMaxSketchDepth || !m_reading.ok()) return Value();
    --budget;
    if (std::string_view ref = References::target(node); !ref.empty()) {
      for (std::string_view seen : open) {
        if (seen == ref) return Value::object();
      }
      open.push_back(ref);
      Value out = sketch(m_refs.resolve(node), depth, open, budget);
      open.pop_back();
      return out;
    }
    if (!node.is_object()) return Value();
    for (const char* name : {"example", "default", "const"}) {
      if (const Value& found = member(node, name); !found.is_null()) return found;
    }
    for (const char* name : {"examples", "enum"}) {
      if (const Value& found = member(node, name); found.is_array() && !found.empty()) return found[0];
    }
    if (const Value& parts = member(node, "allOf"); parts.is_array() && !parts.empty()) {
      Value merged;
      for (const Value& part : parts) {
        Value piece = sketch(part, depth + 1, open, budget);
        if (piece.is_object() && (merged.is_object() || merged.is_null())) {
          if (merged.is_null()) merged = Value::object();
          for (auto& [name, value] : piece.items()) merged[name] = value;
        } else if (merged.is_null()) {
          merged = std::move(piece);
        }
      }
      return merged;
    }
    for (const char* name : {"oneOf", "anyOf"}) {
      if (const Value& parts = member(node, name); parts.is_array() && !parts.empty())
        return sketch(parts[0], depth + 1, open, budget);
    }
    std::string type = text_member(node, "type");
    if (const Value& types = member(node, "type"); types.is_array()) {
      for (const Value& entry : types) {
        if (entry.is_string() && entry != "null") {
          type = entry.get<std::string>();
          break;
        }
      }
    }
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
      if (const Value& items = member(node, "items"); !items.is_null())
        out.push_back(sketch(items, depth + 1, open, budget));
      return out;
    }
    if (type == "integer" || type == "number") return 0;
    if (type == "boolean") return true;
    if (type == "string") {
      std::string format = text_member(node, "format");
      if (format == "date") return "2024-01-01";
      if (format == "date-time") return "2024-01-01T00:00:00Z";
      if (format == "email") return "user@example.com";
      if (format == "uuid") return "00000000-0000-0000-0000-000000000000";
      if (format == "uri" || format == "url") return "https://example.com";
      return "string";
    }
    return Value();
  }

  std::vector<Header> response_headers(const Value& response) {
    std::vector<Header> out;
    if (const Value& headers = member(response, "headers"); headers.is_object()) {
      for (const auto& [name, entry] : headers.items()) {
        if (equals_ignore_case(name, "content-type")) continue;
        out.push_back({name, sample_text(m_refs.resolve(entry))});
      }
    }
    return out;
  }

  void add_example(Item& item, Example example) {
    if (!m_reading.count_example()) return;
    item.examples.push_back(std::move(example));
  }

  void read_examples(const Value& responses, const Value& operation, Item& item) {
    if (!responses.is_object()) return;
    for (const auto& [code, entry] : responses.items()) {
      if (!m_reading.ok()) return;
      const Value& response = m_refs.resolve(entry);
      if (!response.is_object()) continue;
      Example base;
      base.name = name_from(member(response, "description"), code, kMaxImportedNameLength);
      base.status = status_of(code);
      base.headers = response_headers(response);
      if (swagger()) {
        read_swagger_examples(response, operation, base, item);
        continue;
      }
      const Value& content = member(response, "content");
      if (!content.is_object() || content.empty()) {
        add_example(item, std::move(base));
        continue;
      }
      std::string media_type = content.begin().key();
      const Value& media = m_refs.resolve(content.begin().value());
      bool json = contains_text(ascii_lower(media_type), "json");
      base.content_type = media_type;
      if (const Value& examples = member(media, "examples"); examples.is_object() && examples.size() > 1) {
        for (const auto& [key, value] : examples.items()) {
          const Value& named = m_refs.resolve(value);
          Example example = base;
          example.name = name_from(member(named, "summary"), key, kMaxImportedNameLength);
          example.body = body_text(member(named, "value"), json);
          add_example(item, std::move(example));
        }
        continue;
      }
      base.body = media_body(media, member(media, "schema"), json);
      add_example(item, std::move(base));
    }
  }

  void read_swagger_examples(const Value& response, const Value& operation, Example base, Item& item) {
    if (const Value& examples = member(response, "examples"); examples.is_object() && !examples.empty()) {
      for (const auto& [media_type, value] : examples.items()) {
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
      if (json) base.body = sketch_text(schema);
    }
    add_example(item, std::move(base));
  }

  const Value& m_doc;
  ApiDialect m_dialect;
  Reading& m_reading;
  References m_refs;
  std::map<std::string, SchemeAuth> m_schemes;
  std::string m_first_scheme;
  std::string m_collection_scheme;
  std::vector<AuthVariable> m_used_variables;
  std::map<std::string, std::size_t> m_folders;  // tag -> index among the top items
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> m_sketches;  // "$ref" -> body text
};

}  // namespace

Bundle read_openapi(const Value& document, ApiDialect dialect, Reading& reading) {
  return ApiReader(document, dialect, reading).read();
}

}  // namespace velmora::backend::formats
