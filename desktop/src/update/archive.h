// Extracting a zipped installer, held in memory, into the updater's temporary folder.
//
// libarchive reads the archive; entries that would land outside the folder (absolute paths,
// "..", links pointing out) are refused. Any thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace velmora {

// Extracts every entry below `folder`; the error is the archive reader's text.
Result<void> extract_zip(std::string_view archive, const std::filesystem::path& folder);

}  // namespace velmora
