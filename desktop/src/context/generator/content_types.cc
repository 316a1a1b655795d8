/*
 * Maps a path's last extension to a content type through a fixed table, ignoring letter case and
 * falling back to a generic binary type.
 */
#include "context/generator/content_types.h"

#include <array>
#include <utility>

#include "base/ascii.h"

namespace velmora::generator {

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  // Directories are cut off first so that their dots do not count: "/v1.2/LICENSE" has no
  // extension, rather than ".2/LICENSE".
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // Only the last dot matters, so "app.min.js" gives ".js". The dot stays in, as the table's
  // entries have it, and the whole extension must match.
  const std::string_view extension = name.substr(dot);
  for (const auto& [ext, type] : kTypes) {
    if (equals_ignore_case(extension, ext)) return type;
  }
  return "application/octet-stream";
}

}  // namespace velmora::generator
