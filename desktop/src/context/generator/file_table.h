// Build step: the client's dist folder -> the embedded-file table as C++ source.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace velmora::generator {

struct TableFile {
  std::string key;  // "/" + path below the dist folder, "/" separated
  std::string content_type;
  std::string compressed;  // one brotli stream
  std::size_t plain_size = 0;
};

struct FileTable {
  std::vector<TableFile> files;            // sorted by key
  std::vector<std::string> script_hashes;  // 'sha256-<base64>' of each .js file, sorted
};

// Walks the folder (every regular file, recursively), compresses and hashes each file.
Result<FileTable> read_file_table(const std::filesystem::path& dist);

// 'sha256-<standard base64 with padding>' in single quotes, as a CSP hash source.
std::string script_hash(std::string_view bytes);

// The C++ source that defines velmora::embedded_files().
std::string file_table_source(const FileTable& table);

}  // namespace velmora::generator
