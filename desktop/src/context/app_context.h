// The application context: everything the program knows about itself, fixed at build time.
//
// generated_context() is made by the build from desktop/config, the permission manifests and
// the client's dist folder; it reads no file, variable or setting. It runs once, on the
// context thread, and its result is moved to the main thread and never changed.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/semver.h"
#include "context/embedded_files.h"
#include "context/permissions.h"

namespace velmora {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

// One configured window; the members without a value in the configuration keep the defaults.
struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;
  bool visible = true;
  bool focus = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  std::optional<std::string> user_agent;
  std::optional<std::string> theme;
};

struct BuildInputs {
  std::string dev_server_url;
  std::string client_dist;
};

struct VersionString {
  std::string name;
  std::string value;
};

// Build data of the Windows executable (icon group, version block, controls manifest); on
// Linux the window icon comes from the PNGs instead.
struct WindowsResources {
  int icon_resource = 0;
  std::vector<int> icon_sizes;
  std::string common_controls_version;
  std::string version_language;
  std::vector<VersionString> version_strings;
};

struct Bundle {
  std::vector<std::string> icons;
  WindowsResources windows;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string install_mode;
};

struct AppConfig {
  Identity identity;
  std::vector<WindowConfig> windows;
  bool global_script_interface = false;
  // Where the window's links to published documentation point: the browser copy, since the
  // window's own origin is no address anyone else can open. Empty leaves the client's choice.
  std::string docs_url;
  std::optional<std::string> content_security_policy;
  BuildInputs build;
  Bundle bundle;
  UpdaterSettings updater;
};

struct PackageInfo {
  std::string name;
  SemVer version;  // version_text, parsed
  std::string version_text;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct WindowIcon {
  std::span<const unsigned char> png;
};

struct AppContext {
  AppConfig config;
  EmbeddedFiles files;
  std::optional<WindowIcon> default_window_icon;
  PackageInfo package;
  PermissionAuthority permissions;
  std::vector<std::string> global_scripts;  // the interface script first, then the updater's
};

// Built by the build: assembles the context around the embedded file table. A package version
// that is not a semantic version throws std::invalid_argument, which the context thread turns
// into its fatal start-up message.
AppContext generated_context(EmbeddedFiles files);

}  // namespace velmora
