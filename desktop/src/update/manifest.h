// The update manifest that the update endpoint serves, and how this program finds its download in it.
//
// Everything here binds the update server as much as the program: the keys and types of the
// manifest, its two shapes (one download per platform key, or one for every platform), the
// platform keys in the order they are tried, the endpoint placeholders, and the error texts
// for a manifest that is not acceptable. Pure functions; any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/semver.h"

namespace velmora {

// One download: the address exactly as the manifest gives it and the signature text of the file.
struct PlatformDownload {
  std::string url;
  std::string signature;
};

using PlatformDownloads = std::map<std::string, PlatformDownload>;

struct UpdateManifest {
  SemVer version;
  std::optional<std::string> notes;
  // Per-platform shape (a map) or the single shape (one download for every platform).
  std::variant<PlatformDownloads, PlatformDownload> downloads;
};

// What the update server knows this build as.
struct PlatformTarget {
  std::string target;       // operating system: "windows", "linux"
  std::string arch;         // "x86_64", "aarch64"
  std::string bundle_type;  // installer kind the program was packaged with, or "unknown"
};

// This build: the operating system and processor it was compiled for; not packaged with an installer.
PlatformTarget this_platform();

// "target-arch-bundle" (left out for an unknown bundle type), then "target-arch".
std::vector<std::string> platform_keys(const PlatformTarget& platform);

// The endpoint with its {{current_version}}, {{target}}, {{arch}} and {{bundle_type}}
// placeholders (plain or with percent-encoded braces) replaced.
std::string fill_endpoint_placeholders(std::string_view endpoint, const SemVer& current,
                                       const PlatformTarget& platform);

// The manifest in a successful answer, or the text of the first fault.
Result<UpdateManifest> read_update_manifest(const nlohmann::json& value);

// The download for the first platform key present; the single shape serves every platform.
Result<PlatformDownload> select_platform_download(const UpdateManifest& manifest, const std::vector<std::string>& keys);

}  // namespace velmora
