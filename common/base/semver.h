// Semantic versions (SemVer 2.0.0) as the update server, the running program and the
// application context write them.
//
// Reading accepts any number of leading lower-case "v" characters. The order is SemVer
// precedence extended by build metadata: a version with build metadata ranks above the same
// version without it, because releases that differ only there must still be told apart.
// General-purpose version libraries ignore build metadata, hence this small module.
// Pure functions; any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmora {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  bool operator==(const SemVer&) const = default;
};

// The text with its leading lower-case "v" characters removed.
std::string_view strip_version_prefix(std::string_view text);

// Reads a version after stripping its "v" prefix; the error describes the first fault.
Result<SemVer> parse_version(std::string_view text);

// major.minor.patch, then "-pre" and "+build" when present.
std::string print_version(const SemVer& version);

// Precedence including build metadata.
std::strong_ordering compare_versions(const SemVer& a, const SemVer& b);

}  // namespace velmora
