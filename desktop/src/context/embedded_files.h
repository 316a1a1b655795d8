// The web client's build output, compressed into the executable by the build.
//
// The table is constant data made by the context generator: one brotli stream per file,
// sorted by key so that a lookup is a binary search that allocates nothing. Keys are the
// file's path below the client's dist folder with a leading "/". Any thread may read it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora {

struct EmbeddedFile {
  std::string_view key;
  std::string_view content_type;
  const unsigned char* data;  // one complete brotli stream
  std::size_t size;
};

// The hashes of one page's inline scripts and styles; the client has none, so the map is empty.
struct PageHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

struct EmbeddedFiles {
  std::span<const EmbeddedFile> files;              // sorted by key
  std::span<const std::string_view> script_hashes;  // 'sha256-<base64>' per .js file, sorted
  std::span<const PageHashes> page_hashes;
};

// The table the build generated from the client's dist folder.
EmbeddedFiles embedded_files();

// Exact-key lookup; null when the key is not in the table.
const EmbeddedFile* find_file(const EmbeddedFiles& files, std::string_view key);

// The file that serves a request path: percent-decoded, one trailing "/" dropped, then the
// path, path + ".html", path + "/index.html" and at last "/index.html". Null only when the
// table has no index page.
const EmbeddedFile* resolve_request_path(const EmbeddedFiles& files, std::string_view path);

// The file's original bytes.
Result<std::string> decompress(const EmbeddedFile& file);

}  // namespace velmora
