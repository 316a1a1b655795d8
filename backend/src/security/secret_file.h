// Secrets kept in files: the data folder's own, read when present (and made
// owner-only) or generated on first start, and one named by the operator.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace velmora::backend {

// Reads the secret in `path`, narrowing the file to mode 0600; when the file is
// absent, writes a new random secret there first (mode 0600, created exclusively
// so two starts cannot race).
Result<std::string> load_or_create_secret(const std::filesystem::path& path);

// Reads a secret from a file the operator chose (trailing white space dropped);
// an unreadable or empty file is an error.
Result<std::string> read_secret_file(const std::filesystem::path& path);

}  // namespace velmora::backend
