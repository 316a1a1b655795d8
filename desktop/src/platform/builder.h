// The application builder of the webview layer (GTK 3 + WebKitGTK 4.1).
//
// Assembly on the main thread: plugins, then the setup hook, then the command handler, then
// build() with the generated context, then run(). When the main loop is ready, run() creates
// the configured window (it starts loading its page from the embedded files) and only then
// calls the setup hook. The process ends when the window closes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "context/app_context.h"
#include "platform/invocation.h"

namespace velmora::platform {

// A plugin owns the namespace of its framework operations; when the application is built
// it may make state from the context, which commands read through AppHandle::plugin_state.
struct Plugin {
  std::string name;
  std::function<Result<std::shared_ptr<const void>>(const AppContext&)> initialize;
};

// A hook without captured state, called once on the main thread.
using SetupHook = void (*)();

// What only the test-only automation program changes in the webview layer; the shipped
// program leaves every member at its default.
struct WebviewOverrides {
  bool automation = false;                // WebKitWebDriver may drive the first window; developer extras on
  bool controlled_by_automation = false;  // the program was started by WebKitWebDriver
  bool keep_glib_messages = false;        // GLib, GTK and WebKit messages reach the console
};

class App {
 public:
  struct Runtime;
  explicit App(std::unique_ptr<Runtime> runtime);
  App(App&&) noexcept;
  ~App();

  // Runs the main loop until the window closes, then ends the process with exit code 0.
  [[noreturn]] void run();

 private:
  std::unique_ptr<Runtime> m_runtime;
};

class Builder {
 public:
  Builder& plugin(Plugin plugin);
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(CommandHandler handler);
  Builder& overrides(const WebviewOverrides& overrides);

  // Opens the display and prepares the web context; the error is the reason it could not.
  Result<App> build(AppContext context) &&;

 private:
  std::vector<Plugin> m_plugins;
  SetupHook m_setup = nullptr;
  CommandHandler m_handler;
  WebviewOverrides m_overrides;
};

}  // namespace velmora::platform
