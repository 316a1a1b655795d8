// The generated application context: the configuration's values as the program holds them.
#include <gtest/gtest.h>

#include "context/app_context.h"

namespace velmora {
namespace {

TEST(GeneratedContext, HoldsTheConfiguredIdentityWindowAndPackage) {
  const AppContext context = generated_context(embedded_files());
  EXPECT_EQ(context.config.identity.product_name, "Velmora");
  EXPECT_EQ(context.config.identity.version, "1.0.0");
  EXPECT_EQ(context.config.identity.identifier, "com.tandrel.velmora");

  // A fatal check, because the next line indexes the vector and must not run when it is empty.
  ASSERT_EQ(context.config.windows.size(), 1u);
  const WindowConfig& window = context.config.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Velmora");
  EXPECT_EQ(window.width, 1360);
  EXPECT_EQ(window.height, 860);
  EXPECT_EQ(window.min_width, 900);
  EXPECT_EQ(window.min_height, 600);
  // Unset is different from zero here: no maximum size and no fixed x position are configured, and
  // the window is centred instead.
  EXPECT_FALSE(window.max_width.has_value());
  EXPECT_FALSE(window.max_height.has_value());
  EXPECT_FALSE(window.x.has_value());
  EXPECT_TRUE(window.center);
  // One joined condition: a failure says that some flag is off but not which one.
  EXPECT_TRUE(window.visible && window.focus && window.resizable && window.maximizable && window.minimizable &&
              window.closable && window.decorations);
  // Joined with "or", so the check holds only when all three flags are off.
  EXPECT_FALSE(window.fullscreen || window.maximized || window.always_on_top);

  EXPECT_TRUE(context.config.global_script_interface);
  EXPECT_EQ(context.config.docs_url, "http://localhost:4200");
  EXPECT_FALSE(context.config.content_security_policy.has_value());
  EXPECT_EQ(context.config.build.dev_server_url, "http://localhost:4200/");
  EXPECT_EQ(context.config.build.client_dist, "../../client/dist/client/browser");

  EXPECT_EQ(context.package.name, "Velmora");
  EXPECT_EQ(context.package.version_text, "1.0.0");
  // The package keeps its version twice, as text and as numbers, and "1.0.0" has to appear here as
  // 1, 0 and 0. A version bump must change both, along with the identity's version and the version
  // strings checked further down.
  EXPECT_EQ(context.package.version.major, 1u);
  EXPECT_EQ(context.package.version.minor, 0u);
  EXPECT_EQ(context.package.version.patch, 0u);
  EXPECT_EQ(context.package.authors, "Tandrel");
  EXPECT_EQ(context.package.description, "Velmora desktop app and local agent");
  EXPECT_EQ(context.package.package_name, "velmora-desktop");
}

TEST(GeneratedContext, HoldsOneUpdateEndpointTheKeyAndPassiveInstalls) {
  const AppContext context = generated_context(embedded_files());
  const UpdaterSettings& updater = context.config.updater;
  // Fatal, since the checks below read the first endpoint.
  ASSERT_EQ(updater.endpoints.size(), 1u);
  EXPECT_TRUE(updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(updater.endpoints[0].ends_with("/downloads/latest.json"));
  // This pins only the length of the key; a different key of 152 characters would pass.
  EXPECT_EQ(updater.pubkey.size(), 152u);
  EXPECT_EQ(updater.install_mode, "passive");
}

TEST(GeneratedContext, HoldsTheWindowsBuildDataIconAndBothScripts) {
  const AppContext context = generated_context(embedded_files());
  const Bundle& bundle = context.config.bundle;
  // Vectors are compared element by element, so the order of the icons counts as well as their
  // names.
  EXPECT_EQ(bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                    "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(bundle.windows.icon_resource, 32512);
  EXPECT_EQ(bundle.windows.icon_sizes, (std::vector<int>{16, 24, 32, 48, 64, 256}));
  EXPECT_EQ(bundle.windows.version_language, "000004b0");
  // Collected into a map so that the order in the table does not matter. The comparison still
  // fails on a missing or an extra name, but a name listed twice would go unnoticed, with the last
  // value winning.
  std::map<std::string, std::string> strings;
  for (const VersionString& s : bundle.windows.version_strings) strings[s.name] = s.value;
  EXPECT_EQ(strings, (std::map<std::string, std::string>{{"CompanyName", "Tandrel"},
                                                         {"FileDescription", "Velmora"},
                                                         {"FileVersion", "1.0.0"},
                                                         {"ProductName", "Velmora"},
                                                         {"ProductVersion", "1.0.0"}}));
  ASSERT_TRUE(context.default_window_icon.has_value());
  const auto png = context.default_window_icon->png;
  // Guards the read of bytes 1 to 3 below.
  ASSERT_GT(png.size(), 8u);
  // A PNG file begins with the byte 0x89 followed by the letters PNG, so the comparison starts one
  // byte in.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(png.data()) + 1, 3), "PNG");

  ASSERT_EQ(context.global_scripts.size(), 2u);
  // The order is part of the check: the script that mentions __VELMORA__ comes first and the
  // updater's script second.
  EXPECT_NE(context.global_scripts[0].find("__VELMORA__"), std::string::npos);
  EXPECT_NE(context.global_scripts[1].find("updater"), std::string::npos);
  // Compares only the number of files, not their keys or contents.
  EXPECT_EQ(context.files.files.size(), embedded_files().files.size());
}

}  // namespace
}  // namespace velmora
