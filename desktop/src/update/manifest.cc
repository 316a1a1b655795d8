/*
 * Reads the update manifest from parsed JSON, picks the download for a platform, and fills the
 * platform and version into the endpoint address. The readers are nested: the manifest reader
 * calls the platform map reader, which calls the entry reader, and the first fault found stops
 * them all and becomes the result. Both manifest shapes end in one variant, which the selection
 * then resolves with the keys in their given order. Nothing is kept between calls.
 */
#include "update/manifest.h"

#include <cstdio>

#include "update/address.h"
#include "update/rfc3339.h"

namespace velmora {
namespace {

using json = nlohmann::json;

// The replace handler puts the replacement character in place of invalid UTF-8; the default
// handler would throw while an error text is being built.
std::string json_quoted(const std::string& text) {
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// What a value is, in the words of the type-mismatch texts.
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::string:
      return "string " + json_quoted(value.get<std::string>());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "binary data";
  }
}

// For the number 5 where text belongs, this gives "invalid type: integer `5`, expected a string".
Error wrong_type(const json& value, std::string_view expected) {
  return Error{"invalid type: " + describe(value) + ", expected " + std::string(expected)};
}

Result<std::string> read_string(const json& value) {
  if (!value.is_string()) return wrong_type(value, "a string");
  return value.get<std::string>();
}

Result<std::string> read_url(const json& value) {
  auto text = read_string(value);
  if (!text) return text;
  // The parse is only a check: the text is returned as the manifest wrote it, not in a normalised
  // form.
  auto url = parse_absolute_url(*text);
  if (!url) return Error{url.error() + ": " + json_quoted(*text)};
  return text;
}

Result<PlatformDownload> read_platform_entry(const json& value) {
  if (!value.is_object()) return wrong_type(value, "a platform download object");
  // Optionals tell an absent field from an empty one, so an empty signature text passes this
  // reader. Unknown keys are ignored, and a null is a type fault here, unlike in the optional
  // fields of the manifest itself.
  std::optional<std::string> url, signature;
  // Keys in ascending byte order; nlohmann keeps objects sorted by name.
  for (const auto& [key, item] : value.items()) {
    if (key == "signature") {
      auto text = read_string(item);
      if (!text) return Error{text.error()};
      signature = std::move(*text);
    } else if (key == "url") {
      auto text = read_url(item);
      if (!text) return Error{text.error()};
      url = std::move(*text);
    }
  }
  // With both fields absent, `url` is the one reported.
  if (!url) return Error{"missing field `url`"};
  if (!signature) return Error{"missing field `signature`"};
  return PlatformDownload{std::move(*url), std::move(*signature)};
}

Result<PlatformDownloads> read_platforms(const json& value) {
  if (!value.is_object()) return wrong_type(value, "a map");
  PlatformDownloads platforms;
  for (const auto& [key, item] : value.items()) {
    auto entry = read_platform_entry(item);
    // One faulty entry rejects the whole manifest, even if it belongs to another platform.
    if (!entry) return Error{entry.error()};
    platforms.emplace(key, std::move(*entry));
  }
  return platforms;
}

// "+" and bytes outside printable ASCII would change meaning or break the query.
std::string encode_version(const std::string& text) {
  std::string out;
  // The bytes must be unsigned: a negative char would be widened by the format and print more than
  // two digits, of which the buffer would keep only the first two.
  for (unsigned char c : text) {
    // Build metadata is the usual case: 1.2.3+5 becomes 1.2.3%2B5. A space or a percent sign
    // passes unchanged.
    if (c < 0x20 || c == '+' || c >= 0x7f) {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, const std::string& to) {
  // The search resumes after the inserted text, so a value that contains its own placeholder
  // cannot make the loop endless.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

// Settled at compile time. Any system other than Windows and Apple's counts as "linux", and any
// processor other than 64-bit ARM as "x86_64". The "unknown" bundle type makes platform_keys
// return a single key.
PlatformTarget this_platform() {
#if defined(_WIN32)
  std::string target = "windows";
#elif defined(__APPLE__)
  std::string target = "darwin";
#else
  std::string target = "linux";
#endif
#if defined(__aarch64__) || defined(_M_ARM64)
  std::string arch = "aarch64";
#else
  std::string arch = "x86_64";
#endif
  return PlatformTarget{target, arch, "unknown"};
}

// The more specific key comes first because the selection takes the first match. A bundle type
// "deb" on linux and x86_64 gives "linux-x86_64-deb", then "linux-x86_64".
std::vector<std::string> platform_keys(const PlatformTarget& platform) {
  std::vector<std::string> keys;
  if (platform.bundle_type != "unknown")
    keys.push_back(platform.target + "-" + platform.arch + "-" + platform.bundle_type);
  keys.push_back(platform.target + "-" + platform.arch);
  return keys;
}

std::string fill_endpoint_placeholders(std::string_view endpoint, const SemVer& current,
                                       const PlatformTarget& platform) {
  std::string text(endpoint);
  std::string version = encode_version(print_version(current));
  // The pointers refer to the local version text and the caller's platform, which both outlive the
  // loop. Matching is exact: lower-case "%7b" or spaces inside the braces leave a placeholder in
  // place. Only the version is encoded; the other values go in as they are.
  const std::pair<std::string_view, const std::string*> replacements[] = {
      {"%7B%7Bcurrent_version%7D%7D", &version},
      {"%7B%7Btarget%7D%7D", &platform.target},
      {"%7B%7Barch%7D%7D", &platform.arch},
      {"%7B%7Bbundle_type%7D%7D", &platform.bundle_type},
      {"{{current_version}}", &version},
      {"{{target}}", &platform.target},
      {"{{arch}}", &platform.arch},
      {"{{bundle_type}}", &platform.bundle_type},
  };
  for (const auto& [placeholder, value] : replacements) replace_all(text, placeholder, *value);
  return text;
}

Result<UpdateManifest> read_update_manifest(const json& value) {
  if (!value.is_object()) return wrong_type(value, "a release manifest object");
  std::optional<SemVer> version;
  std::optional<std::string> notes, pub_date, signature, top_url;
  std::optional<PlatformDownloads> platforms;
  // Keys in ascending byte order (nlohmann keeps objects sorted); `name` is an alias of `version`.
  for (const auto& [key, item] : value.items()) {
    if (key == "name" || key == "version") {
      // Having both `name` and `version` is a fault even when they agree.
      if (version) return Error{"duplicate field `version`"};
      auto text = read_string(item);
      if (!text) return Error{text.error()};
      auto parsed = parse_version(*text);
      if (!parsed) return Error{parsed.error()};
      version = std::move(*parsed);
      continue;
    }
    // Null counts as absent for the optional fields, so `platforms: null` leaves the single shape
    // open. It comes after the version branch, where a null is a type fault.
    if (item.is_null()) continue;
    if (key == "notes" || key == "pub_date" || key == "signature") {
      auto text = read_string(item);
      if (!text) return Error{text.error()};
      (key == "notes" ? notes : key == "pub_date" ? pub_date : signature) = std::move(*text);
    } else if (key == "url") {
      auto text = read_url(item);
      if (!text) return Error{text.error()};
      top_url = std::move(*text);
    } else if (key == "platforms") {
      auto read = read_platforms(item);
      if (!read) return Error{read.error()};
      platforms = std::move(*read);
    }
  }
  if (!version) return Error{"missing field `version`"};
  // The date is checked but not kept; a malformed one still rejects the manifest.
  if (pub_date) {
    if (auto fault = rfc3339_fault(*pub_date)) return Error{"invalid value for `pub_date`: " + *fault};
  }
  // The empty map only fills the variant until one of the branches below sets the real downloads.
  UpdateManifest manifest{std::move(*version), std::move(notes), PlatformDownloads{}};
  // The map wins over a top-level `url` and `signature`, even when it is empty; the selection then
  // finds no key in it.
  if (platforms) {
    manifest.downloads = std::move(*platforms);
  } else if (!top_url) {
    return Error{"the `url` field was not set on the updater response"};
  } else if (!signature) {
    return Error{"the `signature` field was not set on the updater response"};
  } else {
    manifest.downloads = PlatformDownload{std::move(*top_url), std::move(*signature)};
  }
  return manifest;
}

Result<PlatformDownload> select_platform_download(const UpdateManifest& manifest,
                                                  const std::vector<std::string>& keys) {
  // The single shape names no platform, so the keys are not looked at.
  if (const auto* single = std::get_if<PlatformDownload>(&manifest.downloads)) return *single;
  const auto& platforms = std::get<PlatformDownloads>(manifest.downloads);
  for (const auto& key : keys) {
    if (auto found = platforms.find(key); found != platforms.end()) return found->second;
  }
  // Builds the tried keys as a bracketed list for the error text, such as ["linux-x86_64"].
  std::string list = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) list += (i ? ", \"" : "\"") + keys[i] + "\"";
  list += "]";
  return Error{"None of the fallback platforms `" + list + "` were found in the response `platforms` object"};
}

}  // namespace velmora
