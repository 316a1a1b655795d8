// The import and export model: what a file brings into a workspace, or what an export
// takes out of it, independent of any file format and of the database.
//
// Every reader (OpenAPI 3, Swagger 2.0, collection files 2.0 and 2.1, backups) fills a
// Bundle; every writer (collection file 2.1, backup) reads one. Nothing here carries an id:
// ids inside files are never taken over, and the stores give every record a new one.
// Requests and authorisations are the client's own records (records.h), so what a reader
// makes is stored as the client would have saved it. Environments hold shared initial
// values only: the model has no place for anyone's personal current values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::backend::formats {

// A document tree that keeps the order of object members as written.
using Value = nlohmann::ordered_json;

// One row of params, headers, URL-encoded fields or form-data parts (`KeyValueRow`).
struct Row {
  std::string key;
  std::string value;  // in a form-data file row: the file's name
  std::string description;
  bool enabled = true;
  bool file = false;  // form-data rows only: "file" rather than "text"

  bool operator==(const Row&) const = default;
};

// `RequestBody`: every mode's contents are kept; `mode` says which one is sent.
struct Body {
  std::string mode = "none";  // none, form-data, urlencoded, raw, binary, graphql
  std::string raw;
  std::string language = "json";  // json, text, xml, html, javascript
  std::vector<Row> form_data;
  std::vector<Row> urlencoded;
  std::string graphql_query;
  std::string graphql_variables;  // JSON text as typed

  bool operator==(const Body&) const = default;
};

struct Scripts {
  std::string pre;
  std::string test;

  bool empty() const { return pre.empty() && test.empty(); }
  bool operator==(const Scripts&) const = default;
};

// `ClientRequest`.
struct Request {
  std::string method = "GET";
  std::string url;  // query included; kept in step with the enabled `params`
  std::vector<Row> params;
  std::vector<Row> headers;
  Value auth;  // a complete `RequestAuth` (records.h); default_auth() when made by a reader
  Body body;
  Scripts scripts;

  bool operator==(const Request&) const = default;
};

struct Header {
  std::string key;
  std::string value;

  bool operator==(const Header&) const = default;
};

// A saved example response of a request (`ExampleRecord` without its id).
struct Example {
  std::string name;
  std::optional<int> status;
  std::string content_type;
  std::vector<Header> headers;
  std::string body;

  bool operator==(const Example&) const = default;
};

// A folder (with children) or a saved request (with its request and examples).
struct Item {
  enum class Kind { Folder, Request };

  Kind kind = Kind::Request;
  std::string name;
  std::string description;        // markdown
  Request request;                // requests only
  std::vector<Example> examples;  // requests only
  std::vector<Item> children;     // folders only

  bool operator==(const Item&) const = default;
};

struct Collection {
  std::string name;
  std::string description;         // markdown
  std::optional<Value> auth;       // a complete `RequestAuth`, or none set
  std::optional<Scripts> scripts;  // run before and after every request, or none set
  std::vector<Item> items;

  bool operator==(const Collection&) const = default;
};

// A shared variable: its initial value only.
struct Variable {
  std::string key;
  std::string value;
  bool secret = false;  // type "secret" rather than "default"
  bool enabled = true;
  std::string description;

  bool operator==(const Variable&) const = default;
};

struct Environment {
  enum class Scope { Environment, Globals };

  std::string name;
  Scope scope = Scope::Environment;
  std::vector<Variable> variables;

  bool operator==(const Environment&) const = default;
};

// What one import brings, or what one export takes.
struct Bundle {
  std::vector<Collection> collections;
  std::vector<Environment> environments;

  bool operator==(const Bundle&) const = default;
};

}  // namespace velmora::backend::formats
