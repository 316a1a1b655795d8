/*
 * Turns a name suggested by a page into a bare file name, then into a path in the download folder
 * that is not taken. The name is cleaned first, because the second step joins it to the folder as
 * it stands.
 */
#include "platform/download_names.h"

namespace velmora::platform {

std::string sanitize_download_name(std::string_view suggested) {
  const auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested = suggested.substr(slash + 1);
  std::string name;
  for (const char c : suggested) {
    // Bytes of UTF-8 characters are negative where char is signed and would pass as control
    // characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    const bool refused = byte < 0x20 || byte == 0x7f || std::string_view(":*?\"<>|").find(c) != std::string_view::npos;
    name += refused ? '_' : c;
  }
  const auto start = name.find_first_not_of(". ");
  name = start == std::string::npos ? std::string() : name.substr(start);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  // name[200] is the first byte to go. If a three-byte character fills bytes 199 to 201, the cut
  // steps back to 199 and drops it whole.
  if (name.size() > 200) {
    std::size_t cut = 200;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;
    name.resize(cut);
  }
  return name.empty() ? "download" : name;
}

std::filesystem::path unused_download_path(const std::filesystem::path& dir, const std::string& name) {
  std::error_code ec;
  std::filesystem::path candidate = dir / name;
  const std::filesystem::path plain(name);
  // Only the last extension moves behind the number: "a.tar.gz" becomes "a.tar (1).gz".
  const std::string stem = plain.stem().string();
  const std::string extension = plain.extension().string();
  for (int n = 1; std::filesystem::exists(candidate, ec) && n < 10000; ++n) {
    candidate = dir / (stem + " (" + std::to_string(n) + ")" + extension);
  }
  return candidate;
}

}  // namespace velmora::platform
