// Files that only this user may use: a fresh folder inside the system's temporary folder and
// a new file written whole into it. Any thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace velmora {

// "<temporary folder>/<prefix>" plus six random characters, made with mode 0700; the error is
// the system's text.
Result<std::filesystem::path> make_temp_folder(std::string_view prefix);

// Creates `path`, which must not exist yet, with mode 0700 and writes `bytes` into it; on a
// failure the file is removed again and the system's text returned.
Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace velmora
