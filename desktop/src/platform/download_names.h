// Where a download lands: the user's download folder, under a name that cannot leave it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::platform {

// The last path component of the suggested name with control characters and the characters
// that file systems refuse replaced by "_", leading dots and spaces dropped, at most 200
// bytes (cut on a UTF-8 character boundary); "download" when nothing is left.
std::string sanitize_download_name(std::string_view suggested);

// dir/name, or "name (n).ext" with the first n that is not taken yet.
std::filesystem::path unused_download_path(const std::filesystem::path& dir, const std::string& name);

}  // namespace velmora::platform
