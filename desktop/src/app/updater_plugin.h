// The updater plugin: registered with the application builder, it turns the configuration's
// updater entry and the package version into the UpdaterConfig that update_check and
// update_install use. A configuration the updater refuses stops the application's build.
// The automation build alone also reads a test endpoint, public key and certificate authority
// from VELMORA_TEST_UPDATE_ENDPOINT, VELMORA_TEST_UPDATE_PUBKEY and VELMORA_TEST_UPDATE_CA_FILE.
#pragma once

#include "platform/builder.h"
#include "update/updater.h"

namespace velmora {

inline constexpr const char* kUpdaterPluginName = "updater";

// The plugin's builder; the program leaves every setting at its default.
class UpdaterPluginBuilder {
 public:
  platform::Plugin build() const;
};

// The updater's configuration entry {endpoints, pubkey, windows: {installMode}} of the context.
nlohmann::json updater_entry(const AppContext& context);

}  // namespace velmora
