// send_http's arguments as the page hands them over: JSON text that the webview layer
// parses, whose `req` member is read as an HttpRequest (the IPC road).
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/record_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const nlohmann::json args = nlohmann::json::parse(input, nullptr, false);
  if (args.is_discarded()) return 0;
  const auto req = args.is_object() ? args.find("req") : args.end();
  (void)velmora::http_request_from_value(req != args.end() ? *req : args);
  return 0;
}
