// run: the start function. Assembles the application (builder, updater plugin, the local
// agent as setup hook, command_dispatcher), builds the generated context on its own thread,
// then runs the window event loop; the process ends when the window closes. Fatal start-up
// failures write their message to the standard error stream and exit with code 101.
#pragma once

#include "app/context_thread.h"
#include "app/updater_plugin.h"
#include "platform/builder.h"

namespace velmora {

// What only the test-only automation program (desktop/tests/main) passes in; the shipped
// program passes none, so every member keeps its default and the program runs as built.
struct Overrides {
  platform::WebviewOverrides webview;
  ContextThreadOverrides context_thread;
  UpdaterConfigReader updater_config;  // empty: the configuration's own updater entry
};

[[noreturn]] void run(const Overrides& overrides = {});

}  // namespace velmora
