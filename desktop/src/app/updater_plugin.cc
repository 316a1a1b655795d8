#include "app/updater_plugin.h"

#ifdef VELMORA_AUTOMATION
#include <cstdlib>
#include <fstream>
#include <iterator>
#endif

namespace velmora {
namespace {

#ifdef VELMORA_AUTOMATION
// The automation build only: the window tests point the updater at their own loopback server,
// throw-away key and run-time certificate authority. The shipped program has no such path.
std::string test_setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

Result<UpdaterConfig> read_config(const AppContext& context) {
  nlohmann::json entry = updater_entry(context);
  if (std::string endpoint = test_setting("VELMORA_TEST_UPDATE_ENDPOINT"); !endpoint.empty()) {
    entry["endpoints"] = {endpoint};
  }
  if (std::string pubkey = test_setting("VELMORA_TEST_UPDATE_PUBKEY"); !pubkey.empty()) entry["pubkey"] = pubkey;
  Result<UpdaterConfig> config = read_updater_config(entry, context.package.version_text, context.package.name);
  if (!config) return config;
  if (std::string ca_file = test_setting("VELMORA_TEST_UPDATE_CA_FILE"); !ca_file.empty()) {
    std::ifstream in(ca_file, std::ios::binary);
    std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in || pem.empty()) return Error{"The test certificate file " + ca_file + " cannot be read."};
    config->extra_ca_pem = std::move(pem);
  }
  return config;
}
#else
Result<UpdaterConfig> read_config(const AppContext& context) {
  return read_updater_config(updater_entry(context), context.package.version_text, context.package.name);
}
#endif

}  // namespace

nlohmann::json updater_entry(const AppContext& context) {
  const UpdaterSettings& settings = context.config.updater;
  return {{"endpoints", settings.endpoints},
          {"pubkey", settings.pubkey},
          {"windows", {{"installMode", settings.install_mode}}}};
}

platform::Plugin UpdaterPluginBuilder::build() const {
  return {kUpdaterPluginName, [](const AppContext& context) -> Result<std::shared_ptr<const void>> {
            Result<UpdaterConfig> config = read_config(context);
            if (!config) return Error{config.error()};
            return std::shared_ptr<const void>(std::make_shared<const UpdaterConfig>(std::move(*config)));
          }};
}

}  // namespace velmora
