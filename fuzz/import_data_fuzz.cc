// A file sent for import as JSON data inside the action's body, on the server's road: the
// body {"data": <input>} is read by the router, parsed again with its members in the order
// sent, and its data handed over whole to the importer.
#include <cstdint>
#include <string>
#include <string_view>

#include "api/action_body.h"
#include "formats/imports.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora::backend;
  const std::string body = "{\"data\":" + std::string(reinterpret_cast<const char*>(data), size) + "}";
  if (!parse_action_body(body)) return 0;
  auto ordered = formats::Value::parse(body, nullptr, false);
  const auto imported = formats::import_data(std::move(ordered["data"]));
  if (imported) (void)formats::import_message(*imported);
  return 0;
}
