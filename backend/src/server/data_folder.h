// The data folder: velmora.sqlite (with its -wal and -shm files), outbox/ and the
// secrets. It holds password hashes, sign-in links and signing keys, so everything
// in it is for the owner only: the folders 0700 and the files 0600, whether this
// start makes them or finds them made by someone else with wider modes.
#pragma once

#include <filesystem>
#include <variant>

#include "base/result.h"

namespace velmora::backend {

struct DataFolder {
  std::filesystem::path root;

  std::filesystem::path database() const { return root / "velmora.sqlite"; }
  std::filesystem::path outbox() const { return root / "outbox"; }
};

// Creates what is missing and narrows the modes of what exists; the database file
// is made before SQLite opens it, so its journal files, which SQLite gives the
// database's mode, are owner-only from their start.
Result<DataFolder> prepare_data_folder(const std::filesystem::path& root);

}  // namespace velmora::backend
