/*
 * Turns plugin manifests and one capability file into sets of allowed and denied operations.
 * resolve_permissions first loads the manifests into a map, then reads the capability and passes
 * its permissions one by one to Resolver, which checks them against that map and writes into the
 * shared result. The first error ends the whole run.
 */
#include "context/generator/allow_list.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

namespace velmora::generator {
namespace {

Result<nlohmann::json> read_json(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return Error{"cannot read " + path.string()};
  try {
    return nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    return Error{path.string() + ": " + e.what()};
  }
}

class Resolver {
 public:
  // Takes the manifests by value but keeps only a reference to the result, which must outlive the
  // resolver.
  Resolver(std::map<std::string, Manifest> manifests, ResolvedPermissions& out)
      : m_manifests(std::move(manifests)), m_out(out) {}

  // Expands one permission identifier; `owner` is the plugin whose set named it.
  std::optional<std::string> expand(const std::string& identifier, const std::string& owner) {
    const auto colon = identifier.find(':');
    // A prefix in the identifier wins over the owner, so one plugin's set can name another
    // plugin's permissions.
    const std::string plugin = colon == std::string::npos ? owner : identifier.substr(0, colon);
    const std::string name = colon == std::string::npos ? identifier : identifier.substr(colon + 1);
    const auto manifest = m_manifests.find(plugin);
    if (manifest == m_manifests.end()) return "unknown plugin in permission \"" + identifier + "\"";
    if (name == "default") {
      // m_expanding holds the plugins whose default sets are open on the current recursion path.
      // Meeting one again means a cycle, direct or through other plugins, which would otherwise
      // recurse without end.
      if (!m_expanding.insert(plugin).second) return "permission set " + plugin + ":default includes itself";
      for (const std::string& member : manifest->second.default_set) {
        if (auto error = expand(member, plugin)) return error;
      }
      // Closing the set lets it be named again later; repeated operations collapse in the result's
      // sets.
      m_expanding.erase(plugin);
      return std::nullopt;
    }
    for (const auto& [prefix, table] :
         {std::pair{std::string("allow-"), &m_out.allowed}, std::pair{std::string("deny-"), &m_out.denied}}) {
      // With "updater:allow-check", the prefix "allow-" leaves "check", which must be among the
      // updater's operations and is stored as "updater.check" in the allowed table. An operation
      // can land in both tables; precedence is not settled here.
      if (name.rfind(prefix, 0) != 0) continue;
      const std::string operation = name.substr(prefix.size());
      const auto& ops = manifest->second.operations;
      if (std::find(ops.begin(), ops.end(), operation) == ops.end()) {
        return "unknown operation in permission \"" + identifier + "\"";
      }
      table->insert(plugin + "." + operation);
      return std::nullopt;
    }
    return "unknown permission \"" + identifier + "\"";
  }

 private:
  std::map<std::string, Manifest> m_manifests;
  ResolvedPermissions& m_out;
  std::set<std::string> m_expanding;
};

}  // namespace

Result<ResolvedPermissions> resolve_permissions(const std::filesystem::path& manifest_dir,
                                                const std::filesystem::path& capability_file) {
  ResolvedPermissions out;
  std::map<std::string, Manifest> manifests;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(manifest_dir, ec)) {
    if (entry.path().extension() != ".json") continue;
    Result<nlohmann::json> json = read_json(entry.path());
    if (!json) return Error{json.error()};
    try {
      Manifest manifest{json->at("plugin").get<std::string>(), json->at("operations").get<std::vector<std::string>>(),
                        json->at("default").get<std::vector<std::string>>()};
      const std::string plugin = manifest.plugin;
      // The key is the name inside the manifest, not the file name, so two differently named files
      // can still collide.
      if (!manifests.emplace(plugin, std::move(manifest)).second) {
        return Error{"two manifests for the plugin " + plugin};
      }
    } catch (const std::exception& e) {
      return Error{entry.path().string() + ": " + e.what()};
    }
  }
  // A folder that cannot be opened gives an end iterator, so the loop above is skipped and the
  // failure shows here.
  if (ec) return Error{"cannot read " + manifest_dir.string() + ": " + ec.message()};
  // Copied before the map is moved into the resolver; map order gives the sorting by plugin.
  for (const auto& [plugin, manifest] : manifests) out.manifests.push_back(manifest);

  Result<nlohmann::json> capability = read_json(capability_file);
  if (!capability) return Error{capability.error()};
  std::vector<std::string> permissions;
  try {
    out.windows = capability->at("windows").get<std::vector<std::string>>();
    out.local = capability->at("local").get<bool>();
    // A missing "remote" entry counts as an empty list and passes.
    if (!capability->value("remote", nlohmann::json::array()).empty()) {
      return Error{capability_file.string() + ": remote origins are never granted"};
    }
    permissions = capability->at("permissions").get<std::vector<std::string>>();
  } catch (const std::exception& e) {
    return Error{capability_file.string() + ": " + e.what()};
  }
  Resolver resolver(std::move(manifests), out);
  for (const std::string& permission : permissions) {
    // Top-level permissions have no owner to fall back on, unlike the members of a set.
    if (permission.find(':') == std::string::npos) {
      return Error{"permission \"" + permission + "\" needs a plugin prefix"};
    }
    if (auto error = resolver.expand(permission, "")) return Error{capability_file.string() + ": " + *error};
  }
  return out;
}

}  // namespace velmora::generator
