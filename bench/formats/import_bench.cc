// Importing a generated OpenAPI 3 document of about 5 MB (YAML and the same as JSON),
// beside yaml-cpp alone loading the YAML into its own node tree, and a real-world document
// read where it lies beside the checkout (../shared/fixtures; without it that line says it
// is skipped). Prints the best of five runs of each, in processor time.
//
//   formats_import_bench [--check]
//
// With --check it makes the document and imports it once, then stops before timing.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <yaml-cpp/yaml.h>

#include "bench_options.h"
#include "formats/document.h"
#include "formats/imports.h"

namespace {

using velmora::backend::formats::Value;

// Paths with path and query parameters, a JSON body by reference and two responses, and
// schemas that refer to each other, as generated API descriptions are written.
std::string openapi_yaml(int paths) {
  std::string out =
      "openapi: 3.0.3\ninfo:\n  title: Bench API\n  version: '1'\nservers:\n  - url: https://api.example/v1\n";
  out += "components:\n  securitySchemes:\n    bearer: {type: http, scheme: bearer}\n  schemas:\n";
  for (int i = 0; i < paths; ++i) {
    std::string n = std::to_string(i);
    out +=
        "    Thing" + n + ":\n      type: object\n      description: A thing of kind " + n +
        " that has a long description so that the document reads like a real one does.\n"
        "      properties:\n        id: {type: integer, format: int64}\n        name: {type: string, example: thing}\n"
        "        created: {type: string, format: date-time}\n        tags: {type: array, items: {type: string}}\n"
        "        next: {$ref: '#/components/schemas/Thing" +
        std::to_string((i + 1) % paths) + "'}\n";
  }
  out += "security:\n  - bearer: []\npaths:\n";
  for (int i = 0; i < paths; ++i) {
    std::string n = std::to_string(i);
    out += "  /things" + n +
           "/{id}:\n    parameters:\n      - {name: id, in: path, required: true, schema: {type: integer}}\n";
    out += "    get:\n      tags: [group" + std::to_string(i % 40) + "]\n      summary: Get thing " + n +
           "\n      operationId: getThing" + n +
           "\n      parameters:\n        - {name: fields, in: query, description: Fields to return, schema: {type: "
           "string}}\n"
           "        - {name: X-Request-Id, in: header, schema: {type: string, example: abc}}\n"
           "      responses:\n        '200':\n          description: The thing\n          content:\n"
           "            application/json:\n              schema: {$ref: '#/components/schemas/Thing" +
           n +
           "'}\n"
           "        '404':\n          description: Not found\n          content:\n            application/json:\n"
           "              example: {error: not found, code: 404}\n";
    out += "    put:\n      tags: [group" + std::to_string(i % 40) + "]\n      summary: Replace thing " + n +
           "\n      requestBody:\n        content:\n          application/json:\n            schema: {$ref: "
           "'#/components/schemas/Thing" +
           n + "'}\n      responses:\n        '204': {description: Replaced}\n";
  }
  return out;
}

double best_ms(const std::function<void()>& run) {
  double best = 1e18;
  for (int i = 0; i < 5; ++i) {
    // Processor time of this process, so that other work on the machine weighs less.
    std::clock_t start = std::clock();
    run();
    best = std::min(best, 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = velmora::bench::read_bench_options(argc, argv, {});
  if (!options) return 1;
  namespace formats = velmora::backend::formats;
  std::string yaml = openapi_yaml(3600);
  auto imported = formats::import_text(yaml);
  if (!imported) {
    std::fprintf(stderr, "import failed: %s\n", imported.error().c_str());
    return 1;
  }
  std::size_t requests = 0;
  for (const auto& item : imported->bundle.collections[0].items) requests += item.children.size();
  // The same document as JSON text, as a JSON file arrives.
  std::string json = formats::parse_document(yaml)->dump();
  std::printf("document: %.1f MB of YAML (%.1f MB as JSON), %zu requests in %zu folders\n", yaml.size() / 1e6,
              json.size() / 1e6, requests, imported->bundle.collections[0].items.size());
  if (options->check) {
    velmora::bench::report_set_up(*options);
    return 0;
  }

  double yaml_cpp = best_ms([&] { YAML::Node node = YAML::Load(yaml); });
  double from_yaml = best_ms([&] { auto r = formats::import_text(yaml); });
  double from_json = best_ms([&] { auto r = formats::import_data(Value::parse(json)); });
  double json_parse = best_ms([&] { auto v = Value::parse(json); });
  Value document = *formats::parse_document(yaml);
  double reading = best_ms([&] { auto r = formats::import_document(document); });
  std::printf("reading a parsed document:      %7.1f ms\n", reading);
  double parse_yaml_only = best_ms([&] { auto v = formats::parse_document(yaml); });
  std::printf("JSON parse alone:               %7.1f ms\n", json_parse);
  std::printf("YAML to a document alone:       %7.1f ms\n", parse_yaml_only);
  std::printf("yaml-cpp YAML::Load alone:      %7.1f ms\n", yaml_cpp);
  std::printf("import of the YAML text:        %7.1f ms\n", from_yaml);
  std::printf("JSON parse + import of the data: %6.1f ms\n", from_json);

  const std::filesystem::path real_world = VELMORA_OUTSIDE_DATA_DIR "/import/openapi/twilio-api-v2010.yaml";
  std::ifstream in(real_world, std::ios::binary);
  if (!in) {
    std::printf("real-world document skipped: %s is not there\n", real_world.c_str());
    return 0;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const std::string real = text.str();
  if (auto check = formats::import_text(real); !check) {
    std::fprintf(stderr, "%s: %s\n", real_world.c_str(), check.error().c_str());
    return 1;
  }
  Value real_document = *formats::parse_document(real);
  double real_reading = best_ms([&] { auto r = formats::import_document(real_document); });
  double real_whole = best_ms([&] { auto r = formats::import_text(real); });
  std::printf("%s (%.1f MB):\n", real_world.filename().c_str(), real.size() / 1e6);
  std::printf("  reading the parsed document:  %7.1f ms\n", real_reading);
  std::printf("  import of the YAML text:      %7.1f ms\n", real_whole);
  return 0;
}
