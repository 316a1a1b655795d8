// Secrets kept in the data folder: read when present, generated on first start.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace velmora::backend {

// Reads the secret in `path`; when the file is absent, writes a new random secret
// there first (mode 0600, created exclusively so two starts cannot race).
Result<std::string> load_or_create_secret(const std::filesystem::path& path);

}  // namespace velmora::backend
