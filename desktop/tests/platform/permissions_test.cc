// The compiled permission set and the framework operations checked against it.
#include <gtest/gtest.h>

#include "context/app_context.h"
#include "platform/framework_ops.h"

namespace velmora {
namespace {

class FakeHost final : public platform::HostQueries {
 public:
  // An empty optional means the host has no answer for the operation, which is different from a
  // Result holding an error. The count goes up before the name is looked at, so unanswered queries
  // count too.
  std::optional<Result<nlohmann::json>> window(std::string_view op, const nlohmann::json&) override {
    ++calls;
    if (op == "title") return Result<nlohmann::json>(nlohmann::json("Velmora"));
    return std::nullopt;
  }
  // This text comes back unchanged as the answer to app.framework_version. The call is not
  // counted.
  std::string engine_version() override { return "WebKitGTK 2.50.6"; }
  int calls = 0;
};

TEST(PermissionSet, ResolvesToTheCoreDefaultSetsForTheMainWindow) {
  const AppContext context = generated_context(embedded_files());
  const PermissionAuthority& authority = context.permissions;
  // The total is the sum of the per-plugin counts below: 8 + 4 + 5 + 22 + 8 + 1 + 12 + 4 + 28 =
  // 92. A new grant has to change both.
  EXPECT_EQ(authority.allowed.size(), 92u);
  EXPECT_TRUE(authority.denied.empty());
  std::map<std::string, int> per_plugin;
  for (const auto& [key, grants] : authority.allowed) {
    // Keys have the form plugin.operation, so "window.title" is counted under "window".
    ++per_plugin[key.substr(0, key.find('.'))];
    // This has to be an ASSERT: it leaves the test before grants[0] is read from an empty list.
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_EQ(grants[0].context, PageContext::Local);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
  }
  // Map equality also fails on an extra or absent plugin. "core" and "updater" have manifests but
  // no grants, so they must not appear here.
  EXPECT_EQ(per_plugin, (std::map<std::string, int>{{"app", 8},
                                                    {"event", 4},
                                                    {"image", 5},
                                                    {"menu", 22},
                                                    {"path", 8},
                                                    {"resources", 1},
                                                    {"tray", 12},
                                                    {"webview", 4},
                                                    {"window", 28}}));
  std::map<std::string, std::size_t> operations;
  // Manifests list what a plugin declares, granted or not: "window" declares 79 operations and 28
  // are granted, "updater" declares 4 and none is.
  for (const PermissionManifest& m : authority.manifests) operations[m.plugin] = m.operations.size();
  EXPECT_EQ(operations, (std::map<std::string, std::size_t>{{"app", 16},
                                                            {"core", 0},
                                                            {"event", 4},
                                                            {"image", 5},
                                                            {"menu", 22},
                                                            {"path", 8},
                                                            {"resources", 1},
                                                            {"tray", 12},
                                                            {"updater", 4},
                                                            {"webview", 18},
                                                            {"window", 79}}));
}

TEST(PermissionSet, AllowsOnlyGrantedOperationsForMainWithLocalContent) {
  const AppContext context = generated_context(embedded_files());
  struct Case {
    const char* name;
    const char* plugin;
    const char* operation;
    const char* window;
    PageContext page;
    bool want;
  };
  // "window.title" is allowed for "main" with local content. The rows that change only the window,
  // the page context or the letter case of the operation are refused, so all of them must match
  // exactly. The updater rows show that being declared in a manifest grants nothing.
  const Case cases[] = {
      {"read the title", "window", "title", "main", PageContext::Local, true},
      {"toggle maximise", "window", "internal_toggle_maximize", "main", PageContext::Local, true},
      {"set the title", "window", "set_title", "main", PageContext::Local, false},
      {"close the window", "window", "close", "main", PageContext::Local, false},
      {"create a webview window", "webview", "create_webview_window", "main", PageContext::Local, false},
      {"list webviews", "webview", "get_all_webviews", "main", PageContext::Local, true},
      {"app version", "app", "version", "main", PageContext::Local, true},
      {"end the app", "app", "exit", "main", PageContext::Local, false},
      {"default window icon", "app", "default_window_icon", "main", PageContext::Local, false},
      {"updater check", "updater", "check", "main", PageContext::Local, false},
      {"updater download and install", "updater", "download_and_install", "main", PageContext::Local, false},
      {"event listen", "event", "listen", "main", PageContext::Local, true},
      {"another window", "window", "title", "settings", PageContext::Local, false},
      {"remote content", "window", "title", "main", PageContext::Remote, false},
      {"unknown plugin", "shell", "open", "main", PageContext::Local, false},
      {"case differs", "window", "Title", "main", PageContext::Local, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_allowed(context.permissions, c.plugin, c.operation, c.window, c.page), c.want);
  }
}

TEST(FrameworkOperations, AnswerGrantedQueriesAndRefuseTheRest) {
  const AppContext context = generated_context(embedded_files());
  struct Case {
    const char* name;
    const char* command;
    const char* want_json;  // null when an error is expected
    const char* want_error;
  };
  // The JSON column is dumped text, so strings keep their quotes and "null" is a successful
  // answer, unlike nullptr. An operation that is unknown gets the same message as one that is
  // known but not granted; only a granted operation without an answer reads "not available".
  const Case cases[] = {
      {"window title from the host", "window.title", "\"Velmora\"", nullptr},
      {"app name", "app.name", "\"Velmora\"", nullptr},
      {"app identifier", "app.identifier", "\"com.tandrel.velmora\"", nullptr},
      {"app version", "app.version", "\"1.0.0\"", nullptr},
      {"framework version", "app.framework_version", "\"WebKitGTK 2.50.6\"", nullptr},
      {"bundle type", "app.bundle_type", "null", nullptr},
      {"multiple windows", "app.supports_multiple_windows", "false", nullptr},
      {"set title refused", "window.set_title", nullptr, "The operation window.set_title is not allowed."},
      {"updater check refused", "updater.check", nullptr, "The operation updater.check is not allowed."},
      {"app exit refused", "app.exit", nullptr, "The operation app.exit is not allowed."},
      {"unknown refused", "clipboard.read_text", nullptr, "The operation clipboard.read_text is not allowed."},
      {"granted without a host answer", "menu.new", nullptr,
       "The operation menu.new is not available in this program."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each case starts the count at zero.
    FakeHost host;
    Result<nlohmann::json> result = platform::run_framework_operation(context, c.command, nlohmann::json::object(),
                                                                      "main", PageContext::Local, host);
    if (c.want_json) {
      // The streamed error() is evaluated only when the check fails, so it is not called on a
      // successful result.
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(result->dump(), c.want_json);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.want_error);
      // Holds for refused commands, which must stop at the permission check, and also for
      // menu.new, which is granted but is not put to the window query.
      EXPECT_EQ(host.calls, 0);
    }
  }
}

}  // namespace
}  // namespace velmora
