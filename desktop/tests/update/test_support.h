// Shared pieces of the updater's network tests: configurations, manifests, temporary folders, zips.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "update/updater.h"

namespace velmora::testing {

// An updater configuration for the running version 1.0.0 that trusts the test certificate.
UpdaterConfig test_config(std::vector<std::string> endpoints, const std::string& pubkey, const std::string& ca_pem);

// A single-shape manifest.
std::string single_manifest(const std::string& version, const std::string& url, const std::string& signature);

// A fresh folder, made the system's temporary folder (TMPDIR) while it lives; removed afterwards.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  // The entries directly inside, by name.
  std::vector<std::string> names(const std::filesystem::path& inside) const;

 private:
  std::filesystem::path m_path;
  std::string m_old_tmpdir;
  bool m_had_tmpdir = false;
};

// A ZIP archive in memory holding (name, content, mode) entries.
struct ZipEntry {
  std::string name;
  std::string content;
  int mode = 0644;
};
std::string make_zip(const std::vector<ZipEntry>& entries);

std::string read_file(const std::filesystem::path& path);

}  // namespace velmora::testing
