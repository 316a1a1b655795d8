// A multipart/form-data request as the backend reads it (a send with attached files): the
// input's first line is the Content-Type header's value, the rest is the body. A part
// never holds more than the body held.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "httpd/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora::backend::httpd;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  if (line_end == std::string_view::npos) {
    (void)multipart_boundary(input);
    return 0;
  }
  const auto boundary = multipart_boundary(input.substr(0, line_end));
  if (!boundary) return 0;
  const std::string_view body = input.substr(line_end + 1);
  const auto parts = parse_multipart(body, *boundary);
  if (!parts) return 0;
  std::size_t held = 0;
  for (const FormPart& part : *parts) held += part.bytes.size() + part.name.size();
  if (held > body.size()) std::abort();
  return 0;
}
