// The updater plugin: registered with the application builder, it turns the configuration's
// updater entry and the package version into the UpdaterConfig that update_check and
// update_install use. A configuration the updater refuses stops the application's build.
#pragma once

#include <functional>

#include "platform/builder.h"
#include "update/updater.h"

namespace velmora {

inline constexpr const char* kUpdaterPluginName = "updater";

// Makes the updater's configuration from the application context.
using UpdaterConfigReader = std::function<Result<UpdaterConfig>(const AppContext&)>;

// The plugin's builder; the shipped program leaves every setting at its default.
class UpdaterPluginBuilder {
 public:
  // The test-only automation program's own reader in place of read_updater_entry.
  UpdaterPluginBuilder& config_reader(UpdaterConfigReader reader);
  platform::Plugin build() const;

 private:
  UpdaterConfigReader m_reader;
};

// The updater's configuration entry {endpoints, pubkey, windows: {installMode}} of the context.
nlohmann::json updater_entry(const AppContext& context);

// The configuration from the context's own updater entry, package version and name.
Result<UpdaterConfig> read_updater_entry(const AppContext& context);

}  // namespace velmora
