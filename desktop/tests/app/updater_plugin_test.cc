// The updater plugin as the shipped program builds it: the automation program's test settings do not reach it.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "app/updater_plugin.h"
#include "context/app_context.h"
#include "context/embedded_files.h"

namespace velmora {
namespace {

TEST(UpdaterPlugin, TheShippedBuildIgnoresTheTestSettings) {
  // Set before the context is generated and the plugin initialised, so that either step would have
  // the chance to pick the values up.
  setenv("VELMORA_TEST_UPDATE_ENDPOINT", "https://127.0.0.1:9/downloads/latest.json", 1);
  setenv("VELMORA_TEST_UPDATE_PUBKEY", "dW50cnVzdGVkIGNvbW1lbnQ6IG90aGVyIGtleQ==", 1);
  setenv("VELMORA_TEST_UPDATE_CA_FILE", "/etc/hostname", 1);
  const AppContext context = generated_context(embedded_files());
  Result<std::shared_ptr<const void>> state = UpdaterPluginBuilder().build().initialize(context);
  // Cleared before the first assertion, because a failing ASSERT leaves the test at once and the
  // variables would stay set for later tests in the process.
  unsetenv("VELMORA_TEST_UPDATE_ENDPOINT");
  unsetenv("VELMORA_TEST_UPDATE_PUBKEY");
  unsetenv("VELMORA_TEST_UPDATE_CA_FILE");
  ASSERT_TRUE(state.ok()) << state.error();
  const auto* config = static_cast<const UpdaterConfig*>(state->get());
  // The configured endpoint and key must survive, and no extra certificate text may appear.
  EXPECT_EQ(config->endpoints, std::vector<std::string>{"https://velmora.app/downloads/latest.json"});
  EXPECT_EQ(config->pubkey, context.config.updater.pubkey);
  EXPECT_EQ(config->extra_ca_pem, "");
}

}  // namespace
}  // namespace velmora
