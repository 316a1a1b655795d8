/*
 * Prepares the data folder before the database is opened, stopping at the first step that fails
 * with a message that names the path and the system's reason. The root comes first because the
 * outbox and the database file lie inside it.
 */
#include "server/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora::backend {

namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;

std::string reason() { return std::strerror(errno); }

Result<void> private_folder(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return Error{"Cannot create the folder " + path.string() + ": " + ec.message() + "."};
  // Creating a folder that already exists succeeds without changing its mode, so the mode is set
  // in either case.
  if (::chmod(path.c_str(), kPrivateFolder) != 0) {
    return Error{"Cannot make the folder " + path.string() + " private: " + reason() + "."};
  }
  return {};
}

// Makes the file (empty) when it is missing; either way leaves it owner-only.
Result<void> private_file(const std::filesystem::path& path) {
  // The mode given to open counts only when the file is created, so fchmod sets it on an existing
  // one too. With O_NOFOLLOW, a symbolic link in the file's place makes the open fail.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kPrivateFile);
  if (fd < 0) return Error{"Cannot open " + path.string() + ": " + reason() + "."};
  bool narrowed = ::fchmod(fd, kPrivateFile) == 0;
  // The reason is read before close, which may overwrite errno.
  std::string why = narrowed ? "" : reason();
  ::close(fd);
  if (!narrowed) return Error{"Cannot make " + path.string() + " private: " + why + "."};
  return {};
}

// Narrows the file's mode when it exists; a missing one is fine.
Result<void> narrow_if_present(const std::filesystem::path& path) {
  if (::chmod(path.c_str(), kPrivateFile) == 0 || errno == ENOENT) return {};
  return Error{"Cannot make " + path.string() + " private: " + reason() + "."};
}

}  // namespace

Result<DataFolder> prepare_data_folder(const std::filesystem::path& root) {
  DataFolder folder{root};
  for (const auto& path : {folder.root, folder.outbox()}) {
    if (auto made = private_folder(path); !made) return Error{made.error()};
  }
  if (auto made = private_file(folder.database()); !made) return Error{made.error()};
  for (const char* suffix : {"-wal", "-shm"}) {
    auto journal = folder.database();
    journal += suffix;
    if (auto narrowed = narrow_if_present(journal); !narrowed) return Error{narrowed.error()};
  }
  return folder;
}

}  // namespace velmora::backend
