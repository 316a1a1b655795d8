/*
 * Supplies the updater tests with configurations, manifests, ZIP archives and a temporary folder.
 * TempFolder changes the TMPDIR variable of the whole process and puts it back on destruction, so
 * such objects must end in the reverse order of their creation.
 */
#include "test_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <archive.h>
#include <archive_entry.h>

namespace velmora::testing {

namespace fs = std::filesystem;

UpdaterConfig test_config(std::vector<std::string> endpoints, const std::string& pubkey, const std::string& ca_pem) {
  UpdaterConfig config;
  config.endpoints = std::move(endpoints);
  config.pubkey = pubkey;
  config.version = "1.0.0";
  config.name = "Velmora";
  config.extra_ca_pem = ca_pem;
  return config;
}

std::string single_manifest(const std::string& version, const std::string& url, const std::string& signature) {
  // The values are inserted without escaping, so they must not contain quotes or backslashes;
  // base64 signatures and plain addresses fit.
  return R"({"version":")" + version + R"(","url":")" + url + R"(","signature":")" + signature + R"("})";
}

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "velmora-update-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so `pattern` holds the real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  m_path = pattern;
  if (const char* old = std::getenv("TMPDIR")) {
    m_had_tmpdir = true;
    // Copied before setenv below, which may invalidate the pointer from getenv.
    m_old_tmpdir = old;
  }
  setenv("TMPDIR", m_path.c_str(), 1);
}

TempFolder::~TempFolder() {
  // A variable that was unset before is removed again, not left behind as an empty value.
  if (m_had_tmpdir) {
    setenv("TMPDIR", m_old_tmpdir.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  // The overload with an error code does not throw, as an exception leaving a destructor would end
  // the program.
  std::error_code ignored;
  fs::remove_all(m_path, ignored);
}

std::vector<std::string> TempFolder::names(const fs::path& inside) const {
  std::vector<std::string> list;
  for (const auto& entry : fs::directory_iterator(inside)) list.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting lets tests compare against a fixed list.
  std::sort(list.begin(), list.end());
  return list;
}

std::string make_zip(const std::vector<ZipEntry>& entries) {
  // The finished archive must fit into this 1 MiB. libarchive writes straight into the buffer, so
  // it must not be resized before the writer is closed.
  std::string buffer(1 << 20, '\0');
  std::size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
  for (const auto& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    // The size goes into the entry before its header is written, and matches the data that
    // follows.
    archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, static_cast<mode_t>(item.mode));
    archive_write_header(writer, entry);
    archive_write_data(writer, item.content.data(), item.content.size());
    archive_entry_free(entry);
  }
  // Closing writes the ZIP's central directory, so `used` is final only after this.
  archive_write_close(writer);
  archive_write_free(writer);
  buffer.resize(used);
  return buffer;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace velmora::testing
