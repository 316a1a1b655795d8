#include "app/run.h"

#include <cstdio>
#include <cstdlib>

#include "agent/local_agent.h"
#include "app/command_dispatcher.h"
#include "app/context_thread.h"
#include "app/updater_plugin.h"
#include "platform/builder.h"

namespace velmora {

void run() {
  platform::Builder builder;
  builder.plugin(UpdaterPluginBuilder().build()).setup(start_local_agent).invoke_handler(command_dispatcher);
  AppContext context = build_context_on_thread(embedded_files());
  Result<platform::App> app = std::move(builder).build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "error while running Velmora: %s\n", app.error().c_str());
    std::exit(101);
  }
  app->run();
}

}  // namespace velmora
