/*
 * Reshapes the context's updater settings into the JSON that read_updater_config takes, and wraps
 * that reading in a plugin whose initializer returns either the parsed configuration as shared
 * read-only state or the reader's error.
 */
#include "lib/updater_plugin.h"

namespace velmora {

nlohmann::json updater_entry(const AppContext& context) {
  const UpdaterSettings& settings = context.config.updater;
  return {{"endpoints", settings.endpoints},
          {"pubkey", settings.pubkey},
          {"windows", {{"installMode", settings.install_mode}}}};
}

platform::Plugin UpdaterPluginBuilder::build() const {
  return {kUpdaterPluginName, [](const AppContext& context) -> Result<std::shared_ptr<const void>> {
            Result<UpdaterConfig> config =
                read_updater_config(updater_entry(context), context.package.version_text, context.package.name);
            if (!config) return Error{config.error()};
            // The pointer to const void hides the type, yet still destroys the object as an
            // UpdaterConfig.
            return std::shared_ptr<const void>(std::make_shared<const UpdaterConfig>(std::move(*config)));
          }};
}

}  // namespace velmora
