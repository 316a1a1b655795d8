// The update server's answer as the updater reads it: JSON text, the release manifest in
// it, the download for this build's platform keys and the release's place beside the
// running version.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "update/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const nlohmann::json value = nlohmann::json::parse(input, nullptr, false);
  if (value.is_discarded()) return 0;
  const auto manifest = velmora::read_update_manifest(value);
  if (!manifest) return 0;
  const auto current = velmora::parse_version("1.0.0");
  (void)velmora::compare_versions(manifest->version, *current);
  (void)velmora::print_version(manifest->version);
  (void)velmora::select_platform_download(*manifest, velmora::platform_keys(velmora::this_platform()));
  return 0;
}
