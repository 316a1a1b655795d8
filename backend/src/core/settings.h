// The stand-in's settings, from its command line; everything has a sane default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace velmora::backend {

struct Settings {
  std::string listen = "127.0.0.1";
  std::uint16_t port = 8000;
  std::uint16_t broadcast_port = 8080;
  std::uint16_t mock_port = 8001;  // the mock servers' own origin, beside the API
  std::filesystem::path data_dir = "velmora-data";
  std::vector<std::string> allowed_origins;  // filled with the defaults when none is given
  std::string client_url = "http://localhost:4200";
  // The application key is public configuration, shared with the client's local build.
  std::string broadcast_key = "5e1f0c2a9b7d4e3f8a6c1b0d2e4f6a8c";
  // A file holding the broadcast signing secret. Absent: VELMORA_BROADCAST_SECRET, else
  // the data folder's broadcast-secret (made on first start). Never a flag's value, which
  // any local user could read in the process list.
  std::optional<std::filesystem::path> broadcast_secret_file;
  // A file holding the 64 hex characters that seal secret variable values and personal
  // current values at rest. Absent: the data folder's secrets-key (made on first start).
  std::optional<std::filesystem::path> secrets_key_file;
  std::optional<std::int64_t> daily_send_limit;  // sends per user and UTC day; absent: no limit
  // docs_public calls per client address and minute (a page reads once per open and
  // per live change; a load test lifts it).
  std::size_t docs_reads_per_minute = 600;
  bool allow_loopback_targets = false;
  bool help = false;
};

// The environment variable that may hold the broadcast signing secret.
inline constexpr const char* kBroadcastSecretVariable = "VELMORA_BROADCAST_SECRET";

// The origins the client is served from when no --allowed-origin is given.
const std::vector<std::string>& default_allowed_origins();

// Reads the flags (argv without the program name). "--flag value" and "--flag=value" both work.
Result<Settings> parse_settings(const std::vector<std::string>& args);

// The --help text, one line per flag.
std::string settings_help();

}  // namespace velmora::backend
