// Import files that are small or plain-looking but cost far more to read than their size:
// schemas that fan out through references, one example spread over many responses or
// request bodies, long parameter lists. Each is sent as `text`, as an editor would. Beside
// them, plain files of about the same size. Header-only, for the server tests and the import
// bench alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::backend::testing {

struct ImportShape {
  std::string name;
  std::string text;
};

// `levels` schemas, each joining `fan_out` references to the next with `combiner` (allOf,
// anyOf, oneOf); the last has two properties. `prefix` is where schemas live.
inline std::string fan_out_schemas(std::string_view combiner, int fan_out, int levels, std::string_view prefix) {
  std::string out;
  for (int level = 0; level < levels; ++level) {
    out += "    S" + std::to_string(level) + ": {" + std::string(combiner) + ": [";
    for (int i = 0; i < fan_out; ++i) {
      out += (i ? ", " : "") + std::string("{$ref: '") + std::string(prefix) + "S" + std::to_string(level + 1) + "'}";
    }
    out += "]}\n";
  }
  out += "    S" + std::to_string(levels) + ": {type: object, properties: {a: {type: string}, b: {type: integer}}}\n";
  return out;
}

// One operation whose request body of `media` type names the first of the fanned-out schemas.
inline std::string fan_out_body(std::string_view combiner, std::string_view media, int fan_out = 4, int levels = 12) {
  return "openapi: 3.0.3\ninfo: {title: Fan-out, version: '1'}\npaths:\n  /things:\n    post:\n"
         "      requestBody:\n        content:\n          " +
         std::string(media) +
         ":\n            schema: {$ref: '#/components/schemas/S0'}\n"
         "      responses: {'200': {description: OK}}\ncomponents:\n  schemas:\n" +
         fan_out_schemas(combiner, fan_out, levels, "#/components/schemas/");
}

// `paths` operations (one path item repeated by a YAML alias) whose body and ten responses
// each hold a schema of their own that joins the fanned-out ones: nothing to sketch once.
inline std::string fan_out_responses(std::string_view combiner, int paths = 2000) {
  std::string schema = "{schema: {" + std::string(combiner) + ": [{$ref: '#/components/schemas/S0'}]}}";
  std::string out = "openapi: 3.0.3\ninfo: {title: Fan-out responses, version: '1'}\ncomponents:\n  schemas:\n" +
                    fan_out_schemas(combiner, 4, 12, "#/components/schemas/") +
                    "paths:\n  /p0: &op\n    post:\n      requestBody: {content: {application/json: " + schema +
                    "}}\n      responses:\n";
  for (int code = 200; code < 210; ++code)
    out += "        '" + std::to_string(code) + "': {description: R, content: {application/json: " + schema + "}}\n";
  for (int i = 1; i < paths; ++i) out += "  /p" + std::to_string(i) + ": *op\n";
  return out;
}

// Swagger 2.0: the fanned-out schemas as definitions, named by a body parameter and ten
// responses of `paths` operations.
inline std::string swagger_fan_out(int paths = 2000) {
  std::string schema = "{allOf: [{$ref: '#/definitions/S0'}]}";
  std::string out = "swagger: '2.0'\ninfo: {title: Definitions, version: '1'}\ndefinitions:\n" +
                    fan_out_schemas("allOf", 4, 12, "#/definitions/") +
                    "paths:\n  /p0: &op\n    post:\n      parameters: [{name: body, in: body, schema: " + schema +
                    "}]\n      responses:\n";
  for (int code = 200; code < 210; ++code)
    out += "        '" + std::to_string(code) + "': {description: R, schema: " + schema + "}\n";
  for (int i = 1; i < paths; ++i) out += "  /p" + std::to_string(i) + ": *op\n";
  return out;
}

// An example of about 1.5 MB built by YAML anchors (ten lines of 100 characters, ten of
// those, ten of those, fifteen of those).
inline std::string big_example_parts() {
  return "x-parts:\n  a: &a '" + std::string(100, 'x') +
         "'\n  b: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n  c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\n"
         "  d: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
         "  e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\n";
}

// One response with the big example, named by ten status codes of `paths` operations.
inline std::string spread_response_example(int paths = 2000) {
  std::string out =
      "openapi: 3.0.3\ninfo: {title: Spread responses, version: '1'}\n" + big_example_parts() +
      "components:\n  responses:\n    Big:\n      description: Big\n"
      "      content: {application/json: {example: *e}}\npaths:\n  /p0: &op\n    get:\n      responses:\n";
  for (int code = 200; code < 210; ++code)
    out += "        '" + std::to_string(code) + "': {$ref: '#/components/responses/Big'}\n";
  for (int i = 1; i < paths; ++i) out += "  /p" + std::to_string(i) + ": *op\n";
  return out;
}

// One request body with the big example, named by `paths` operations.
inline std::string spread_request_example(int paths = 5000) {
  std::string out = "openapi: 3.0.3\ninfo: {title: Spread requests, version: '1'}\n" + big_example_parts() +
                    "components:\n  requestBodies:\n    Big:\n"
                    "      content: {application/json: {example: *e}}\npaths:\n  /p0: &op\n    put:\n"
                    "      requestBody: {$ref: '#/components/requestBodies/Big'}\n"
                    "      responses: {'204': {description: Stored}}\n";
  for (int i = 1; i < paths; ++i) out += "  /p" + std::to_string(i) + ": *op\n";
  return out;
}

// A JSON document whose `info` holds `keys` members of its own: plain to read once, but
// n² steps for a reader in sent order that searches the keys it holds before adding one.
inline std::string many_keys_document(int keys = 500'000) {
  std::string out = R"({"openapi":"3.0.3","paths":{},"info":{"title":"Keys","version":"1")";
  for (int i = 0; i < keys; ++i) out += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
  return out + "}}";
}

// One operation with `count` query parameters, each one a plain line of its own.
inline std::string many_parameters(int count = 30000) {
  std::string out =
      "openapi: 3.0.3\ninfo: {title: Parameters, version: '1'}\npaths:\n  /search:\n    get:\n"
      "      responses: {'200': {description: OK}}\n      parameters:\n";
  for (int i = 0; i < count; ++i) out += "        - {name: p" + std::to_string(i) + ", in: query}\n";
  return out;
}

// A plain document of at least `bytes`: operations with parameters, a small JSON body and a
// response example each, every schema written where it is used.
inline std::string plain_openapi(std::size_t bytes) {
  std::string out = "openapi: 3.0.3\ninfo: {title: Plain, version: '1'}\npaths:\n";
  for (int i = 0; out.size() < bytes; ++i) {
    std::string n = std::to_string(i);
    out += "  /things" + n + "/{id}:\n    put:\n      tags: [group" + std::to_string(i % 20) + "]\n" +
           "      parameters:\n        - {name: id, in: path, required: true, schema: {type: integer}}\n" +
           "        - {name: dry, in: query, schema: {type: boolean, example: true}}\n" +
           "      requestBody:\n        content:\n          application/json:\n" +
           "            schema: {type: object, properties: {name: {type: string}, size: {type: integer}}}\n" +
           "      responses:\n        '200':\n          description: Stored\n          content:\n" +
           "            application/json: {example: {id: " + n + ", name: thing}}\n";
  }
  return out;
}

// The hostile shapes, each beside nothing else; the tests and the bench add plain files of
// their sizes.
inline std::vector<ImportShape> hostile_import_shapes() {
  return {
      {"form body, allOf fan-out", fan_out_body("allOf", "application/x-www-form-urlencoded")},
      {"multipart body, allOf fan-out", fan_out_body("allOf", "multipart/form-data")},
      {"JSON body, allOf fan-out", fan_out_body("allOf", "application/json")},
      {"form body, anyOf fan-out", fan_out_body("anyOf", "application/x-www-form-urlencoded")},
      {"JSON bodies and responses, allOf fan-out", fan_out_responses("allOf")},
      {"JSON bodies and responses, anyOf fan-out", fan_out_responses("anyOf")},
      {"JSON bodies and responses, oneOf fan-out", fan_out_responses("oneOf")},
      {"Swagger 2.0 definitions, allOf fan-out", swagger_fan_out()},
      {"one example over 20,000 responses", spread_response_example()},
      {"one example over 5,000 request bodies", spread_request_example()},
      {"30,000 query parameters", many_parameters()},
  };
}

}  // namespace velmora::backend::testing
