/*
 * Converts between a parsed collection document and the client's own records, with each reading
 * function paired to a writing one so that an exported file comes back the same. Reading starts in
 * read_collection_file, whose FileReader walks the item tree and hands URLs, headers,
 * authorisation, bodies, scripts and responses to the free functions above it. One Reading is
 * shared by the whole walk: it counts what is taken, gathers notes and tells the loops when to
 * stop. Writing starts in write_collection_file and recurses through write_item, leaving out keys
 * whose absence reads back as the default.
 */
#include "formats/collection_file.h"

#include <string>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "core/limits.h"
#include "formats/capped_dump.h"
#include "formats/records.h"
#include "formats/values.h"

namespace velmora::backend::formats {
namespace {

// Setting names of the file's authorisation types where they differ from the client's,
// and the values that differ with them; every other setting keeps its name and value.
struct Renamed {
  // `type` is part of the key because one client setting has different file names: addTo is
  // addParamsToHeader under oauth1 but addTokenTo under oauth2 and jwt.
  std::string_view type, ours, theirs;
};
// Both directions search this one table, so a pair added here is renamed on reading and on writing
// alike. Within a type, each name must stay unique on both sides, since the first match wins.
constexpr Renamed kRenamed[] = {
    {"oauth1", "addTo", "addParamsToHeader"},
    {"oauth2", "addTo", "addTokenTo"},
    {"oauth2", "grantType", "grant_type"},
    {"oauth2", "clientAuth", "client_authentication"},
    {"jwt", "secretBase64", "isSecretBase64Encoded"},
    {"jwt", "prefix", "headerPrefix"},
    {"jwt", "addTo", "addTokenTo"},
    {"jwt", "queryParam", "queryParamKey"},
};

// `setting` holds the client's name, so a file's setting name has to go through our_name before
// its value is looked up here.
struct Translated {
  std::string_view type, setting, ours, theirs;
};
// The value depends on the type as well as the setting: "query" becomes "queryParams" for oauth2
// but "queryParam" for jwt. Values not listed, such as other grant types, pass through as they
// are.
constexpr Translated kTranslated[] = {
    {"oauth2", "addTo", "query", "queryParams"},
    {"oauth2", "grantType", "password", "password_credentials"},
    {"jwt", "addTo", "query", "queryParam"},
};

// A name without an entry is returned unchanged. The result may view the argument's own
// characters, so it must not outlive them; write_auth copies it into a string at once.
std::string_view their_name(std::string_view type, std::string_view ours) {
  for (const Renamed& r : kRenamed) {
    if (r.type == type && r.ours == ours) return r.theirs;
  }
  return ours;
}

// The reverse of their_name: under jwt "queryParamKey" gives "queryParam", while "algorithm",
// having no entry, stays "algorithm".
std::string_view our_name(std::string_view type, std::string_view theirs) {
  for (const Renamed& r : kRenamed) {
    if (r.type == type && r.theirs == theirs) return r.ours;
  }
  return theirs;
}

// For oauth1 the file keeps addTo as a yes or no to "in the header", so "query" becomes false and
// any other value true. This is a change of JSON type, which the text table cannot express.
Value their_value(std::string_view type, std::string_view setting, const Value& value) {
  if (type == "oauth1" && setting == "addTo") return value != "query";
  for (const Translated& t : kTranslated) {
    if (t.type == type && t.setting == setting && value == t.ours) return std::string(t.theirs);
  }
  return value;
}

// For oauth1 only an explicit false means "query"; true, a missing value or a value of another
// type gives "header". Other settings go through the table, and `setting` must already be the
// client's name.
Value our_value(std::string_view type, std::string_view setting, const Value& value) {
  if (type == "oauth1" && setting == "addTo") return value.is_boolean() && !value.get<bool>() ? "query" : "header";
  for (const Translated& t : kTranslated) {
    if (t.type == type && t.setting == setting && value == t.theirs) return std::string(t.ours);
  }
  return value;
}

// A description is either plain text or an object that carries its text under "content"; both end
// up as one string.
std::string description_of(const Value& value) {
  if (value.is_string()) return value.get<std::string>();
  return text_member(value, "content");
}

// The file's value of a row: texts as they are, anything else in its JSON form.
std::string row_text(const Value& entry, std::string_view name) { return text_of(member(entry, name)); }

// Anything that is not a list gives no rows, and entries that are not objects are skipped, so one
// bad entry does not lose the others. Rows count as enabled unless "disabled" says otherwise.
std::vector<Row> read_rows(const Value& list) {
  std::vector<Row> rows;
  if (!list.is_array()) return rows;
  for (const Value& entry : list) {
    if (!entry.is_object()) continue;
    Row row{row_text(entry, "key"), row_text(entry, "value"), description_of(member(entry, "description"))};
    row.enabled = !flag_member(entry, "disabled", false);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Version 2.0 also allows headers as one text of "Name: value" lines.
std::vector<Row> read_headers(const Value& headers) {
  // Only the text form is split here; a list, or a missing value, is left to read_rows.
  if (!headers.is_string()) return read_rows(headers);
  std::vector<Row> rows;
  // The view points into the string held by `headers`, so nothing is copied until a row is made.
  std::string_view text = headers.get_ref<const std::string&>();
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    rows.push_back({trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)), ""});
  }
  return rows;
}

// `typed` is for form-data, the one list where a row can be a file: such a row puts its name under
// "src" and is marked "file". Description and "disabled" are written only when they differ from
// what read_rows assumes without them.
Value write_rows(const std::vector<Row>& rows, bool typed) {
  Value out = Value::array();
  for (const Row& row : rows) {
    Value entry = {{"key", row.key}};
    entry[typed && row.file ? "src" : "value"] = row.value;
    if (typed) entry["type"] = row.file ? "file" : "text";
    if (!row.description.empty()) entry["description"] = row.description;
    if (!row.enabled) entry["disabled"] = true;
    out.push_back(std::move(entry));
  }
  return out;
}

// --- URLs ---

// The query rows of a URL: after the first "?" up to a "#", split at "&", each at its
// first "=", nothing decoded.
std::vector<Row> query_rows(std::string_view url) {
  std::vector<Row> rows;
  std::size_t question = url.find('?');
  if (question == std::string_view::npos) return rows;
  std::string_view query = url.substr(question + 1);
  // When there is no "#", find gives npos and substr keeps the whole text, so no separate case is
  // needed. The same holds for "&" and "=" below.
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Doubled or trailing "&" makes no row: "?a=1&&b&c=x=y" gives a with "1", b with an empty
    // value, and c with "x=y".
    if (piece.empty()) continue;
    std::size_t equals = piece.find('=');
    rows.push_back({std::string(piece.substr(0, equals)),
                    equals == std::string_view::npos ? std::string() : std::string(piece.substr(equals + 1)), ""});
  }
  return rows;
}

// Accepts the shapes the file allows for hosts, paths and script lines: one text is returned as it
// is, and a list is joined part by part, where a part may be an object holding its text under
// "value".
std::string joined(const Value& parts, std::string_view separator) {
  if (parts.is_string()) return parts.get<std::string>();
  std::string out;
  if (!parts.is_array()) return out;
  for (const Value& part : parts) {
    if (!out.empty()) out += separator;
    out += part.is_object() ? text_member(part, "value") : text_of(part);
  }
  return out;
}

// Fills both `url` and `params`. A bare text is kept exactly as given and its query is split into
// rows; any value that is neither text nor object leaves the request untouched.
void read_url(const Value& url, Request& request) {
  if (url.is_string()) {
    request.url = url.get<std::string>();
    request.params = query_rows(request.url);
    return;
  }
  if (!url.is_object()) return;
  std::string raw = text_member(url, "raw");
  if (raw.empty()) {
    std::string protocol = text_member(url, "protocol");
    raw = protocol.empty() ? "" : protocol + "://";
    raw += joined(member(url, "host"), ".");
    if (std::string port = text_of(member(url, "port")); !port.empty()) raw += ":" + port;
    const Value& segments = member(url, "path");
    if (std::string path = joined(segments, "/"); !path.empty()) {
      // A path given as one text may begin with its own slash; host and path meet at exactly one.
      if (segments.is_string()) path.erase(0, path.find_first_not_of('/'));
      // A path text made only of slashes is erased completely above, because find_first_not_of
      // gives npos, and the URL then ends in this single "/".
      raw += "/" + path;
    }
    std::string query;
    for (const Row& row : read_rows(member(url, "query"))) {
      // Disabled rows stay out of the URL text but are still kept in `params` below. A row with an
      // empty value is written without "=".
      if (row.enabled) query += (query.empty() ? "?" : "&") + row.key + (row.value.empty() ? "" : "=" + row.value);
    }
    raw += query;
  }
  request.url = raw;
  const Value& query = member(url, "query");
  // The file's own list is preferred because it also carries disabled rows and descriptions, which
  // the URL text cannot show. Without a list the rows come from the text.
  request.params = query.is_array() ? read_rows(query) : query_rows(raw);
}

Value write_url(const Request& request) {
  std::string_view raw = request.url;
  Value out = {{"raw", request.url}};
  std::string_view rest = raw.substr(0, raw.find_first_of("?#"));
  if (std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    out["protocol"] = std::string(rest.substr(0, scheme));
    rest = rest.substr(scheme + 3);
  }
  std::string_view authority = rest.substr(0, rest.find('/'));
  rest = rest.substr(authority.size());
  // A colon counts as the port's only when no "}" follows it: "{{host}}:8080" has port 8080, while
  // the colon in "{{base:url}}" belongs to the variable's name.
  if (std::size_t colon = authority.rfind(':');
      colon != std::string_view::npos && authority.find('}', colon) == std::string_view::npos) {
    out["port"] = std::string(authority.substr(colon + 1));
    authority = authority.substr(0, colon);
  }
  Value host = Value::array();
  // A host that begins with a variable is kept in one piece, so a dot in the variable's name, as
  // in "{{base.url}}", does not split the reference.
  bool reference = authority.rfind("{{", 0) == 0;
  while (!authority.empty()) {
    std::size_t dot = reference ? std::string_view::npos : authority.find('.');
    host.push_back(std::string(authority.substr(0, dot)));
    authority = dot == std::string_view::npos ? std::string_view() : authority.substr(dot + 1);
  }
  if (!host.empty()) out["host"] = std::move(host);
  Value path = Value::array();
  if (!rest.empty()) {
    // What is left after the authority begins with "/", which is dropped here. The loop then keeps
    // empty segments, so "/a/" gives ["a",""] and a lone "/" gives [""], distinct from a URL with
    // no path.
    rest.remove_prefix(1);
    while (true) {
      std::size_t slash = rest.find('/');
      path.push_back(std::string(rest.substr(0, slash)));
      if (slash == std::string_view::npos) break;
      rest = rest.substr(slash + 1);
    }
  }
  if (!path.empty()) out["path"] = std::move(path);
  if (!request.params.empty()) out["query"] = write_rows(request.params, false);
  return out;
}

// --- authorisation ---

// A file's authorisation as the client's record: nothing given is "inherit".
Value read_auth(const Value& auth, Reading& reading) {
  if (!auth.is_object()) return default_auth("inherit");
  std::string type = text_member(auth, "type");
  if (type == "noauth" || type.empty()) return default_auth("none");
  Value out = default_auth(type);
  // The default record shows which types the client knows: one it has no settings for is noted and
  // becomes none. The name "type" is refused by itself, since it would match the record's own
  // "type" member instead of a settings block.
  if (!out.contains(type) || type == "type") {
    reading.note("The authorization type \"" + type + "\" has no counterpart in Velmora, so requests that used it " +
                 "were given none.");
    return default_auth("none");
  }
  const Value& settings = member(auth, type);
  Value ours = Value::object();
  // Settings are renamed first and kept only if the default record for this type has that name, so
  // unknown ones are dropped. A setting given twice keeps its last value.
  auto take = [&](std::string_view theirs, const Value& value) {
    std::string name(our_name(type, theirs));
    if (out[type].contains(name)) ours[name] = our_value(type, name, value);
  };
  if (settings.is_array()) {
    for (const Value& entry : settings) {
      if (entry.is_object() && member(entry, "key").is_string())
        take(text_member(entry, "key"), member(entry, "value"));
    }
  } else if (settings.is_object()) {
    for (const auto& [name, value] : settings.items()) take(name, value);
  }
  // normalize_auth holds each setting to the type the client gives it.
  return normalize_auth(Value{{"type", type}, {type, std::move(ours)}});
}

// Returning nothing makes the caller leave out "auth", which read_auth takes as "inherit". "none"
// therefore has to be written out as "noauth", or it would come back as "inherit".
std::optional<Value> write_auth(const Value& auth) {
  std::string type = text_member(auth, "type", "inherit");
  if (type == "inherit") return std::nullopt;
  if (type == "none") return Value{{"type", "noauth"}};
  Value settings = Value::array();
  for (const auto& [name, value] : member(auth, type).items()) {
    std::string kind = value.is_boolean() ? "boolean" : value.is_string() ? "string" : "any";
    settings.push_back(
        {{"key", std::string(their_name(type, name))}, {"value", their_value(type, name, value)}, {"type", kind}});
  }
  return Value{{"type", type}, {type, std::move(settings)}};
}

// --- scripts ---

Scripts read_scripts(const Value& events) {
  Scripts scripts;
  if (!events.is_array()) return scripts;
  for (const Value& event : events) {
    std::string listen = text_member(event, "listen");
    if (listen != "prerequest" && listen != "test") continue;
    const Value& exec = member(member(event, "script"), "exec");
    std::string code = exec.is_array() ? joined(exec, "\n") : text_of(exec);
    std::string& target = listen == "test" ? scripts.test : scripts.pre;
    target += (target.empty() || code.empty() ? "" : "\n") + code;
  }
  return scripts;
}

// Splits each script at its newlines into the list read_scripts joins again. A final newline gives
// an empty last line, so "a\n" becomes ["a",""] and is restored as "a\n". An empty script gets no
// event.
Value write_scripts(const Scripts& scripts) {
  Value out = Value::array();
  for (auto [listen, code] : {std::pair{"prerequest", &scripts.pre}, std::pair{"test", &scripts.test}}) {
    if (code->empty()) continue;
    Value lines = Value::array();
    std::string_view rest = *code;
    while (true) {
      std::size_t end = rest.find('\n');
      lines.push_back(std::string(rest.substr(0, end)));
      if (end == std::string_view::npos) break;
      rest = rest.substr(end + 1);
    }
    out.push_back({{"listen", listen}, {"script", {{"type", "text/javascript"}, {"exec", std::move(lines)}}}});
  }
  return out;
}

// --- bodies ---

std::string language_for(const Value& body, const std::vector<Row>& headers) {
  std::string language = text_member(member(member(body, "options"), "raw"), "language");
  if (is_raw_language(language)) return language;
  for (const Row& header : headers) {
    if (!equals_ignore_case(header.key, "content-type")) continue;
    std::string type = ascii_lower(header.value);
    for (std::string_view known : {"json", "xml", "html", "javascript"}) {
      if (type.find(known) != std::string::npos) return std::string(known);
    }
  }
  return "text";
}

// A missing body or an unknown mode leaves the body as new_request made it. Two mode names differ
// from the client's: "formdata" is form-data and "file" is binary.
void read_body(const Value& body, Request& request, Reading& reading) {
  if (!body.is_object()) return;
  std::string mode = text_member(body, "mode");
  Body& out = request.body;
  if (mode == "raw") {
    out.mode = "raw";
    out.raw = text_of(member(body, "raw"));
    out.language = language_for(body, request.headers);
  } else if (mode == "urlencoded") {
    out.mode = "urlencoded";
    out.urlencoded = read_rows(member(body, "urlencoded"));
  } else if (mode == "formdata") {
    out.mode = "form-data";
    const Value& rows = member(body, "formdata");
    if (!rows.is_array()) return;
    for (const Value& entry : rows) {
      if (!entry.is_object()) continue;
      Row row{row_text(entry, "key"), row_text(entry, "value"), description_of(member(entry, "description"))};
      row.enabled = !flag_member(entry, "disabled", false);
      row.file = text_member(entry, "type") == "file";
      if (row.file) {
        // Only the file's name is kept, as text: the file itself is chosen again on send.
        const Value& source = member(entry, "src");
        // "src" may be one name or a list of names; a row holds one, so the first is taken, and an
        // empty list gives an empty name.
        row.value = source.is_array() ? (source.empty() ? "" : text_of(source[0])) : text_of(source);
      }
      out.form_data.push_back(std::move(row));
    }
  } else if (mode == "file") {
    out.mode = "binary";
  } else if (mode == "graphql") {
    out.mode = "graphql";
    const Value& graphql = member(body, "graphql");
    out.graphql_query = text_member(graphql, "query");
    const Value& variables = member(graphql, "variables");
    // Written indented, a deeply nested value's text is far longer than the value, so it is
    // made only while it fits what the import may still write.
    if (variables.is_string() || variables.is_null()) {
      out.graphql_variables = text_of(variables);
    } else if (auto text = capped_dump(variables, 2, reading.writable()); text && reading.write(text->size())) {
      out.graphql_variables = std::move(*text);
    } else {
      // Asks for one byte more than is left, so the overrun is reported to the reading instead of
      // passing as a request with empty variables.
      reading.write(reading.writable() + 1);
    }
  }
}

// Any mode not listed returns nothing, and the request is then written without a "body". The
// binary mode writes an empty "file" object, since reading looks only at the mode.
std::optional<Value> write_body(const Body& body) {
  if (body.mode == "raw")
    return Value{{"mode", "raw"}, {"raw", body.raw}, {"options", {{"raw", {{"language", body.language}}}}}};
  if (body.mode == "urlencoded")
    return Value{{"mode", "urlencoded"}, {"urlencoded", write_rows(body.urlencoded, false)}};
  if (body.mode == "form-data") return Value{{"mode", "formdata"}, {"formdata", write_rows(body.form_data, true)}};
  if (body.mode == "binary") return Value{{"mode", "file"}, {"file", Value::object()}};
  if (body.mode == "graphql")
    return Value{{"mode", "graphql"},
                 {"graphql", {{"query", body.graphql_query}, {"variables", body.graphql_variables}}}};
  return std::nullopt;
}

// --- examples ---

Example read_example(const Value& response) {
  Example example;
  example.name = name_from(member(response, "name"), "Example", kMaxImportedNameLength);
  if (const Value& code = member(response, "code"); code.is_number_integer()) example.status = code.get<int>();
  for (Row& header : read_headers(member(response, "header"))) {
    // The first Content-Type with a value moves to its own field; a second one stays among the
    // ordinary headers, so it is not lost.
    if (equals_ignore_case(header.key, "content-type") && example.content_type.empty()) {
      example.content_type = header.value;
    } else {
      example.headers.push_back({std::move(header.key), std::move(header.value)});
    }
  }
  example.body = text_of(member(response, "body"));
  return example;
}

Value write_example(const Example& example) {
  Value headers = Value::array();
  // Content-Type goes first so that read_example finds it before any other header of that name and
  // puts it back in its own field.
  if (!example.content_type.empty()) headers.push_back({{"key", "Content-Type"}, {"value", example.content_type}});
  for (const Header& header : example.headers) headers.push_back({{"key", header.key}, {"value", header.value}});
  Value out = {{"name", example.name}};
  if (example.status) out["code"] = *example.status;
  out["header"] = std::move(headers);
  out["body"] = example.body;
  return out;
}

// --- items ---

class FileReader {
 public:
  explicit FileReader(Reading& reading) : m_reading(reading) {}

  void read_items(const Value& list, std::vector<Item>& out) {
    if (!list.is_array()) return;
    for (const Value& entry : list) {
      // Checked for each entry, because a limit passed inside a nested folder or request has to
      // stop the outer lists too.
      if (!m_reading.ok()) return;
      if (!entry.is_object()) continue;
      if (!m_reading.count_item()) return;
      Item item;
      item.name = name_from(member(entry, "name"), "Untitled", kMaxImportedNameLength);
      item.description = description_of(member(entry, "description"));
      // A list under "item" makes a folder even if "request" is also there, and an entry with
      // neither becomes an empty folder.
      if (member(entry, "item").is_array() || !entry.contains("request")) {
        item.kind = Item::Kind::Folder;
        if (member(entry, "auth").is_object() || !read_scripts(member(entry, "event")).empty())
          m_reading.note(
              "Folder authorization and scripts have no place in Velmora, so they were left out; the "
              "requests inside use the collection's.");
        read_items(member(entry, "item"), item.children);
      } else {
        read_request(entry, item);
      }
      out.push_back(std::move(item));
    }
  }

 private:
  void read_request(const Value& entry, Item& item) {
    item.kind = Item::Kind::Request;
    const Value& request = member(entry, "request");
    std::string method = request.is_object() ? ascii_upper(text_member(request, "method", "GET")) : "GET";
    if (!is_http_method(method)) {
      m_reading.note("Requests with a method other than GET, POST, PUT, PATCH, DELETE, HEAD and OPTIONS became GET.");
      method = "GET";
    }
    Request& out = item.request;
    // Replaces the whole request with the client's defaults, so it has to come before the URL,
    // headers, authorisation and body are filled in.
    out = new_request(method);
    if (request.is_string()) {
      read_url(request, out);
    } else {
      read_url(member(request, "url"), out);
      // Has to precede read_body, which looks in these headers for the language of a raw body.
      out.headers = read_headers(member(request, "header"));
      out.auth = read_auth(member(request, "auth"), m_reading);
      read_body(member(request, "body"), out, m_reading);
      // The entry's own description wins and the request's is only a fallback. write_item puts a
      // request's description inside "request", so exported files come back through this line.
      if (item.description.empty()) item.description = description_of(member(request, "description"));
    }
    out.scripts = read_scripts(member(entry, "event"));
    if (const Value& responses = member(entry, "response"); responses.is_array()) {
      for (const Value& response : responses) {
        if (!response.is_object()) continue;
        // Examples read before the limit are kept on the item, but no further ones are taken.
        if (!m_reading.count_example()) return;
        item.examples.push_back(read_example(response));
      }
    }
  }

  Reading& m_reading;
};

// A folder is written with its name, description and children only and returns early. For a
// request, the scripts go beside "request" under "event", where read_request looks for them.
Value write_item(const Item& item) {
  Value out = {{"name", item.name}};
  if (item.kind == Item::Kind::Folder) {
    if (!item.description.empty()) out["description"] = item.description;
    Value children = Value::array();
    for (const Item& child : item.children) children.push_back(write_item(child));
    out["item"] = std::move(children);
    return out;
  }
  const Request& request = item.request;
  Value file_request = {{"method", request.method}, {"header", write_rows(request.headers, false)}};
  if (auto body = write_body(request.body)) file_request["body"] = std::move(*body);
  file_request["url"] = write_url(request);
  if (auto auth = write_auth(request.auth)) file_request["auth"] = std::move(*auth);
  if (!item.description.empty()) file_request["description"] = item.description;
  if (Value events = write_scripts(request.scripts); !events.empty()) out["event"] = std::move(events);
  out["request"] = std::move(file_request);
  Value responses = Value::array();
  for (const Example& example : item.examples) responses.push_back(write_example(example));
  out["response"] = std::move(responses);
  return out;
}

}  // namespace

// Either version's name in the schema is enough; without one, an "item" list beside "info" is
// accepted. An "info" object is required in both cases.
bool is_collection_file(const Value& document) {
  const Value& info = member(document, "info");
  if (!info.is_object()) return false;
  std::string schema = text_member(info, "schema");
  if (schema.find("v2.0.0") != std::string::npos || schema.find("v2.1.0") != std::string::npos) return true;
  return member(document, "item").is_array();
}

Bundle read_collection_file(const Value& document, Reading& reading) {
  Bundle bundle;
  // An uncounted collection gives an empty bundle, so the caller must ask the Reading whether it
  // is ok before using the result.
  if (!reading.count_collection()) return bundle;
  const Value& info = member(document, "info");
  Collection collection;
  collection.name = name_from(member(info, "name"), "Imported collection", kMaxImportedNameLength);
  collection.description = description_of(member(info, "description"));
  // Set only when the file gives authorisation, so a collection without it stays unset instead of
  // holding an "inherit" record. The scripts below are treated the same way.
  if (const Value& auth = member(document, "auth"); auth.is_object()) collection.auth = read_auth(auth, reading);
  if (Scripts scripts = read_scripts(member(document, "event")); !scripts.empty()) collection.scripts = scripts;
  FileReader(reading).read_items(member(document, "item"), collection.items);

  const Value& variables = member(document, "variable");
  // Skipped once the reading has failed, since the bundle is then refused anyway.
  if (variables.is_array() && !variables.empty() && reading.ok()) {
    Environment environment;
    environment.name = name_from(Value(collection.name), "Imported environment", kMaxNameLength);
    for (const Value& entry : variables) {
      if (!entry.is_object() || !member(entry, "key").is_string()) continue;
      if (!reading.count_variable()) break;
      environment.variables.push_back({one_line(text_member(entry, "key")), text_of(member(entry, "value")),
                                       text_member(entry, "type") == "secret", !flag_member(entry, "disabled", false),
                                       description_of(member(entry, "description"))});
    }
    // The environment is counted only if it has at least one variable, so a list of unusable
    // entries neither uses up the count nor adds an empty environment.
    if (!environment.variables.empty() && reading.count_environment())
      bundle.environments.push_back(std::move(environment));
  }
  bundle.collections.push_back(std::move(collection));
  return bundle;
}

// Items are always written, even as an empty list, which lets is_collection_file recognise the
// file by "info" and "item" as well as by its schema. Collection authorisation set to "inherit" is
// left out, as write_auth returns nothing for it.
Value write_collection_file(const Collection& collection, std::string_view file_id) {
  Value out = {{"info",
                {{"_postman_id", std::string(file_id)},
                 {"name", collection.name},
                 {"description", collection.description},
                 {"schema", std::string(kCollectionSchema21)}}}};
  Value items = Value::array();
  for (const Item& item : collection.items) items.push_back(write_item(item));
  out["item"] = std::move(items);
  if (collection.auth) {
    if (auto auth = write_auth(*collection.auth)) out["auth"] = std::move(*auth);
  }
  if (collection.scripts) {
    if (Value events = write_scripts(*collection.scripts); !events.empty()) out["event"] = std::move(events);
  }
  return out;
}

}  // namespace velmora::backend::formats
