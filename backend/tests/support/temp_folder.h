// A fresh folder for a test's files, in the system's temporary folder (TMPDIR, else /tmp) under
// a unique name, so that runs side by side never share one. The caller removes it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::backend::testing {

// Makes "<temporary folder>/<prefix>-XXXXXX" with the X's made unique, and returns its path.
inline std::filesystem::path make_temp_folder(std::string_view prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder like " + pattern);
  return pattern;
}

}  // namespace velmora::backend::testing
