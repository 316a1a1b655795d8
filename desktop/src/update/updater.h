// The desktop updater: the update_check and update_install commands.
//
// A check asks each configured endpoint in turn for the update manifest (204 or a version not
// above the running one: no update) and picks this platform's download. An install checks the
// same way, downloads the installer into memory, verifies its minisign signature against the
// configured public key, and only then writes and starts it; the process then ends with code 0.
// Every failure is one text for the user, passed on unchanged. Blocking: run as a task, never
// on the GTK main thread. Calls share nothing and may overlap.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace velmora {

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // https addresses, as the URL parser writes them
  std::string pubkey;                  // base64 of the minisign public key file
  std::string install_mode = "passive";
  std::string version;                 // the running program's version
  std::string name;                    // the application name, used in the installer's file names
  std::function<void()> exit_cleanup;  // run just before the installer starts
  std::string extra_ca_pem;            // tests only: a CA trusted in place of the system's
};

struct UpdateInfo {
  std::string version;
  std::string current;
  std::optional<std::string> notes;
  bool mobile = false;
};

// A newer release that is published for this platform.
struct PendingUpdate {
  std::string version;  // printed from the parsed form
  std::string current;
  std::optional<std::string> notes;
  std::string download_url;  // exactly as the manifest gives it
  std::string signature;
};

// Registration: the updater's configuration entry {endpoints, pubkey, windows: {installMode}}
// with the package's version and name; refuses an endpoint that is not https.
Result<UpdaterConfig> read_updater_config(const nlohmann::json& entry, std::string version, std::string name);

// One check against the endpoints in order: no update, the pending update, or the failure text.
Result<std::optional<PendingUpdate>> find_update(const UpdaterConfig& config);

// null when no newer release is published, else what the banner shows.
Result<std::optional<UpdateInfo>> update_check(const UpdaterConfig& config);

// Compact JSON: null, or {"version","current","notes","mobile"} in that order.
std::string write_update_check_result(const std::optional<UpdateInfo>& info);

// Returns only on failure; once the installer has started the process ends with exit code 0.
Error update_install(const UpdaterConfig& config);

}  // namespace velmora
