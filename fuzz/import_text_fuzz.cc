// A file pasted or uploaded for import as text: JSON or YAML, then recognised and read
// as OpenAPI 3, Swagger 2.0, a collection file or a backup.
#include <cstdint>
#include <string_view>

#include "formats/imports.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora::backend::formats;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto imported = import_text(input);
  if (imported) (void)import_message(*imported);
  return 0;
}
