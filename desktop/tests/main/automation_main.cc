// velmora-automation: the desktop program as the window tests drive it, built for them alone
// and never shipped. It passes run() the overrides of the tests' environment:
// - WebKitWebDriver may drive the window, and GLib, GTK and WebKit messages are kept;
// - VELMORA_TEST_FAULT=context makes building the context fail, =thread makes its thread fail
//   to start (a stack no machine can map);
// - VELMORA_TEST_UPDATE_ENDPOINT, VELMORA_TEST_UPDATE_PUBKEY and VELMORA_TEST_UPDATE_CA_FILE
//   point the updater at the test's loopback server, throw-away key and certificate authority.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "app/run.h"

namespace {

using velmora::AppContext;
using velmora::Error;
using velmora::Result;
using velmora::UpdaterConfig;

std::string test_setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

Result<UpdaterConfig> test_updater_config(const AppContext& context) {
  nlohmann::json entry = velmora::updater_entry(context);
  if (std::string endpoint = test_setting("VELMORA_TEST_UPDATE_ENDPOINT"); !endpoint.empty()) {
    entry["endpoints"] = {endpoint};
  }
  if (std::string pubkey = test_setting("VELMORA_TEST_UPDATE_PUBKEY"); !pubkey.empty()) entry["pubkey"] = pubkey;
  Result<UpdaterConfig> config =
      velmora::read_updater_config(entry, context.package.version_text, context.package.name);
  if (!config) return config;
  if (std::string ca_file = test_setting("VELMORA_TEST_UPDATE_CA_FILE"); !ca_file.empty()) {
    std::ifstream in(ca_file, std::ios::binary);
    std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in || pem.empty()) return Error{"The test certificate file " + ca_file + " cannot be read."};
    config->extra_ca_pem = std::move(pem);
  }
  return config;
}

velmora::Overrides test_overrides() {
  velmora::Overrides overrides;
  overrides.webview.automation = true;
  overrides.webview.controlled_by_automation = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
  overrides.webview.keep_glib_messages = true;
  const std::string fault = test_setting("VELMORA_TEST_FAULT");
  if (fault == "context") overrides.context_thread.before_build = [] { throw std::runtime_error("test fault"); };
  if (fault == "thread") overrides.context_thread.stack_size = std::size_t{1} << 46;
  overrides.updater_config = test_updater_config;
  return overrides;
}

}  // namespace

int main() { velmora::run(test_overrides()); }
