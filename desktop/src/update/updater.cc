/*
 * Turns the JSON configuration entry into an UpdaterConfig, then uses it to look for a newer
 * release and to install it. find_update is the shared core: it walks the endpoints, compares
 * versions and yields a PendingUpdate with the download address and signature. update_check trims
 * that to what the banner shows, while update_install goes on to download, verify and run. Nothing
 * is kept between calls, so an install repeats the whole check and may find a newer release than
 * the one last shown.
 */
#include "update/updater.h"

#include <cstdlib>

#include "base/semver.h"
#include "limits/limits.h"
#include "platform/running_program.h"
#include "update/address.h"
#include "update/fetch.h"
#include "update/installer_start.h"
#include "update/manifest.h"
#include "update/signature.h"

namespace velmora {
namespace {

using json = nlohmann::json;

// One bad item refuses the whole list. An empty array passes here and is turned down later by
// find_update.
Result<std::vector<std::string>> read_endpoints(const json& entry) {
  auto found = entry.find("endpoints");
  if (found == entry.end() || !found->is_array()) {
    return Error{"The updater configuration needs `endpoints` as a list of addresses."};
  }
  std::vector<std::string> endpoints;
  for (const auto& item : *found) {
    if (!item.is_string()) return Error{"The updater configuration needs `endpoints` as a list of addresses."};
    auto url = parse_absolute_url(item.get<std::string>());
    if (!url) return Error{url.error() + ": " + item.dump()};
    if (url->scheme != "https")
      return Error{"The configured updater endpoint must use a secure protocol like `https`."};
    endpoints.push_back(std::move(url->text));
  }
  return endpoints;
}

// Missing and null both mean the default, at either level, and so does a `windows` value that is
// not an object: its own end iterator then stands for the mode. A mode that is present must be
// exactly "passive".
Result<std::string> read_install_mode(const json& entry) {
  auto windows = entry.find("windows");
  if (windows == entry.end() || windows->is_null()) return std::string("passive");
  auto mode = windows->is_object() ? windows->find("installMode") : windows->end();
  if (mode == windows->end() || mode->is_null()) return std::string("passive");
  if (!mode->is_string() || mode->get<std::string>() != "passive") {
    return Error{"The updater install mode " + mode->dump() + " is not supported; use \"passive\"."};
  }
  return std::string("passive");
}

std::optional<std::string> system_root() {
  const char* value = std::getenv("SYSTEMROOT");
  if (!value) return std::nullopt;
  return std::string(value);
}

// Hands back the raw body, not yet verified; the caller must check the signature before using it.
// Redirects to plain http are accepted here, unlike for the manifest.
Result<std::string> download_update(const PendingUpdate& pending, const UpdaterConfig& config) {
  FetchRequest request{pending.download_url,
                       "application/octet-stream",
                       RedirectSchemes::HttpOrHttps,
                       kMaxUpdateDownload,
                       "The update download is larger than the 512 MiB the updater accepts.",
                       config.extra_ca_pem};
  auto outcome = fetch(request);
  if (!outcome) return outcome.error();
  auto& reply = *outcome;
  if (reply.status < 200 || reply.status > 299) {
    return Error{"`Download request failed with status: " + std::to_string(reply.status) + " " +
                 std::string(reason_phrase(reply.status)) + "`"};
  }
  // `reply` is a reference into `outcome`, so without the explicit move the whole installer would
  // be copied.
  return std::move(reply.body);
}

}  // namespace

// The first failing check is the one reported. The key is only required to be a string; its
// content is not looked at here. exit_cleanup and extra_ca_pem stay empty for the caller to set.
Result<UpdaterConfig> read_updater_config(const json& entry, std::string version, std::string name) {
  if (!entry.is_object()) return Error{"The updater configuration must be a JSON object."};
  auto endpoints = read_endpoints(entry);
  if (!endpoints) return Error{endpoints.error()};
  auto pubkey = entry.find("pubkey");
  if (pubkey == entry.end() || !pubkey->is_string())
    return Error{"The updater configuration needs `pubkey` as a text."};
  auto mode = read_install_mode(entry);
  if (!mode) return Error{mode.error()};
  if (auto parsed = parse_version(version); !parsed) return Error{parsed.error()};
  UpdaterConfig config;
  config.endpoints = std::move(*endpoints);
  config.pubkey = pubkey->get<std::string>();
  config.install_mode = std::move(*mode);
  config.version = std::move(version);
  config.name = std::move(name);
  return config;
}

Result<std::optional<PendingUpdate>> find_update(const UpdaterConfig& config) {
  // Obtaining the updater: no network traffic yet.
  if (config.endpoints.empty()) return Error{"Updater does not have any endpoints set."};
  auto program = running_program_path();
  if (!program) return Error{program.error()};
  if (program->parent_path().empty()) return Error{"Failed to determine updater package extract path."};
  auto current = parse_version(config.version);
  if (!current) return Error{current.error()};
  PlatformTarget platform = this_platform();

  // The check: the first endpoint that yields a release decides; a 204 ends it at once.
  std::optional<std::string> last_error;
  std::optional<UpdateManifest> release;
  for (const auto& endpoint : config.endpoints) {
    auto address = parse_absolute_url(fill_endpoint_placeholders(endpoint, *current, platform));
    if (!address) return Error{address.error()};
    FetchRequest request{address->text,
                         "application/json",
                         RedirectSchemes::HttpsOnly,
                         kMaxUpdateManifest,
                         "The update manifest is larger than the 1 MiB the updater accepts.",
                         config.extra_ca_pem};
    auto outcome = fetch(request);
    if (!outcome) {
      // A failure while reading the body ends the check; one at another stage is remembered and
      // the next endpoint is tried.
      if (outcome.error().stage == FetchStage::Body) return outcome.error();
      last_error = outcome.error().text;
      continue;
    }
    const auto& reply = *outcome;
    if (reply.status == 204) return std::optional<PendingUpdate>{};
    // A refused status leaves last_error as it was. If the first endpoint cannot be reached and
    // the second answers 500, the first one's failure is reported; if both answer 500, the general
    // text after the loop is.
    if (reply.status < 200 || reply.status > 299) continue;
    // With exceptions off, broken JSON comes back as a discarded value. That ends the check,
    // whereas valid JSON that is no usable manifest only moves on to the next endpoint.
    json value = json::parse(reply.body, nullptr, false);
    if (value.is_discarded()) return Error{"error decoding response body"};
    auto manifest = read_update_manifest(value);
    if (!manifest) {
      last_error = manifest.error();
      continue;
    }
    // An earlier endpoint's failure must be cleared, or the test after the loop would turn this
    // success into an error.
    last_error.reset();
    release = std::move(*manifest);
    break;
  }
  if (last_error) return Error{*last_error};
  if (!release) return Error{"Could not fetch a valid release JSON from the remote"};

  // Equal counts as no update: running 1.2.0 with 1.2.0 published gives an empty result. The
  // comparison precedes the platform lookup, so a release lacking this platform is an error only
  // when it is newer.
  if (compare_versions(release->version, *current) != std::strong_ordering::greater)
    return std::optional<PendingUpdate>{};
  auto download = select_platform_download(*release, platform_keys(platform));
  if (!download) return Error{download.error()};
  return std::optional<PendingUpdate>{PendingUpdate{print_version(release->version), print_version(*current),
                                                    std::move(release->notes), std::move(download->url),
                                                    std::move(download->signature)}};
}

Result<std::optional<UpdateInfo>> update_check(const UpdaterConfig& config) {
  auto pending = find_update(config);
  if (!pending) return Error{pending.error()};
  if (!pending->has_value()) return std::optional<UpdateInfo>{};
  auto& update = **pending;
  return std::optional<UpdateInfo>{
      UpdateInfo{std::move(update.version), std::move(update.current), std::move(update.notes), false}};
}

// Invalid UTF-8 in a text becomes U+FFFD, where the library's default handler would throw. Absent
// notes are written as null, empty notes as "".
std::string write_update_check_result(const std::optional<UpdateInfo>& info) {
  if (!info) return "null";
  // nlohmann writes strings exactly as the answer needs them: \b \t \n \f \r, other controls
  // as \u00xx, everything else as UTF-8. The members keep the record's order, so no json object.
  auto text = [](const std::string& s) { return json(s).dump(-1, ' ', false, json::error_handler_t::replace); };
  return "{\"version\":" + text(info->version) + ",\"current\":" + text(info->current) +
         ",\"notes\":" + (info->notes ? text(*info->notes) : "null") +
         ",\"mobile\":" + (info->mobile ? "true" : "false") + "}";
}

Error update_install(const UpdaterConfig& config) {
  auto pending = find_update(config);
  if (!pending) return Error{pending.error()};
  if (!pending->has_value()) return Error{"You already have the latest version."};
  const PendingUpdate& update = **pending;
  auto bytes = download_update(update, config);
  if (!bytes) return Error{bytes.error()};
  // This must stay ahead of run_installer, which is handed these same bytes. The version passed is
  // the manifest's, so a validly signed file whose trusted comment names another version is
  // refused.
  if (auto verified = verify_update_signature(*bytes, update.signature, config.pubkey, update.version); !verified) {
    return Error{verified.error()};
  }
  InstallerStart start{config.name, update.version, running_program_arguments(), system_root(), config.exit_cleanup};
  return run_installer(*bytes, start);
}

}  // namespace velmora
