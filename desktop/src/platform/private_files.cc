/*
 * Creates a private temporary folder and writes new files, reporting failures as system error
 * text.
 */
#include "platform/private_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/os_error.h"

namespace velmora {

Result<std::filesystem::path> make_temp_folder(std::string_view prefix) {
  std::error_code error;
  std::filesystem::path root = std::filesystem::temp_directory_path(error);
  if (error) return Error{os_error_text(error.value())};
  std::string pattern = (root / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp() replaces the six X characters in place, so the pattern must be a writable string and
  // afterwards holds the folder's real path.
  if (!mkdtemp(pattern.data())) return Error{os_error_text(errno)};
  return std::filesystem::path(pattern);
}

Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  // O_EXCL makes an existing path, even a symbolic link, an error.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (fd < 0) return Error{os_error_text(errno)};
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // close() and unlink() may overwrite errno, so the cause is kept first.
      int saved = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return Error{os_error_text(saved)};
    }
    // A write may be partial: after 4 of 10 bytes the loop goes on with the remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0) {
    int saved = errno;
    ::unlink(path.c_str());
    return Error{os_error_text(saved)};
  }
  return {};
}

}  // namespace velmora
