// The real-world import files (collections, environments, OpenAPI documents), read where
// they lie beside the checkout (../shared/fixtures/import, a folder per kind), never copied
// into the tree; a test that reads them starts with VELMORA_SKIP_WITHOUT(kImportFiles).
// Header-only, for the format tests and the server tests alike.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/outside_data.h"

namespace velmora::backend::testing {

using velmora::testing::kImportFiles;

// Every import file, sorted by path; the folder's notes (SOURCES.md) are not one.
inline std::vector<std::filesystem::path> import_fixture_files() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kImportFiles.path())) {
    if (entry.is_regular_file() && entry.path().extension() != ".md") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The bytes of the import file called `name`, whichever folder holds it; a test failure
// and no bytes when none does.
inline std::string import_fixture(std::string_view name) {
  for (const auto& path : import_fixture_files()) {
    if (path.filename() != name) continue;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  ADD_FAILURE() << "no import fixture named " << name << " in " << kImportFiles.path();
  return {};
}

}  // namespace velmora::backend::testing
