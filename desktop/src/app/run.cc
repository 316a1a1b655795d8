/*
 * Wires the plugin, the setup hook and the command handler into one builder, which then takes the
 * finished context and yields the application.
 */
#include "app/run.h"

#include <cstdio>
#include <cstdlib>

#include "agent/local_agent.h"
#include "app/command_dispatcher.h"

namespace velmora {

void run(const Overrides& overrides) {
  UpdaterPluginBuilder updater;
  // Has to precede updater.build(), which copies the reader into the plugin.
  if (overrides.updater_config) updater.config_reader(overrides.updater_config);
  platform::Builder builder;
  builder.plugin(updater.build()).setup(start_local_agent).invoke_handler(command_dispatcher);
  builder.overrides(overrides.webview);
  AppContext context = build_context_on_thread(embedded_files(), overrides.context_thread);
  Result<platform::App> app = std::move(builder).build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "error while running Velmora: %s\n", app.error().c_str());
    std::exit(101);
  }
  app->run();
}

}  // namespace velmora
