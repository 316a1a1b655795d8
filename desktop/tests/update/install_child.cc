// A stand-in for the desktop program during the install flow test: it runs update_install
// with the configuration in its environment. Starting the installer ends it with code 0;
// a failure is written to VELMORA_TEST_ERROR_FILE and ends it with code 3.
#include <cstdlib>
#include <fstream>
#include <string>

#include "update/updater.h"

int main() {
  auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  };
  velmora::UpdaterConfig config;
  config.endpoints = {env("VELMORA_TEST_ENDPOINT")};
  config.pubkey = env("VELMORA_TEST_PUBKEY");
  config.extra_ca_pem = env("VELMORA_TEST_CA");
  config.version = "1.0.0";
  config.name = "Velmora";
  config.exit_cleanup = [path = env("VELMORA_TEST_CLEANUP_FILE")] { std::ofstream(path) << "cleaned up"; };
  velmora::Error failure = velmora::update_install(config);
  std::ofstream(env("VELMORA_TEST_ERROR_FILE")) << failure.text;
  return 3;
}
