// The body of a POST to the local agent's /send: JSON text read in one pass as an
// HttpRequest (the agent road). A refusal always says where reading stopped.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "records/record_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto request = velmora::read_http_request(input);
  if (!request && request.error().find(" at line ") == std::string::npos) std::abort();
  return 0;
}
