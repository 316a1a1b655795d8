/*
 * Passes the context's updater settings through JSON: updater_entry writes the entry and
 * read_updater_entry has it parsed together with the package's version and name. The plugin's hook
 * calls the custom reader if one is set, else this one.
 */
#include "app/updater_plugin.h"

namespace velmora {

nlohmann::json updater_entry(const AppContext& context) {
  const UpdaterSettings& settings = context.config.updater;
  return {{"endpoints", settings.endpoints},
          {"pubkey", settings.pubkey},
          {"windows", {{"installMode", settings.install_mode}}}};
}

Result<UpdaterConfig> read_updater_entry(const AppContext& context) {
  return read_updater_config(updater_entry(context), context.package.version_text, context.package.name);
}

UpdaterPluginBuilder& UpdaterPluginBuilder::config_reader(UpdaterConfigReader reader) {
  m_reader = std::move(reader);
  return *this;
}

platform::Plugin UpdaterPluginBuilder::build() const {
  // The lambda keeps its own copy of the reader, so the plugin does not depend on the builder's
  // lifetime.
  return {kUpdaterPluginName, [reader = m_reader](const AppContext& context) -> Result<std::shared_ptr<const void>> {
            Result<UpdaterConfig> config = reader ? reader(context) : read_updater_entry(context);
            if (!config) return Error{config.error()};
            return std::shared_ptr<const void>(std::make_shared<const UpdaterConfig>(std::move(*config)));
          }};
}

}  // namespace velmora
