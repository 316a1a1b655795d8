/*
 * Reads a secret from a file or, on first use, makes a random one and stores it readable by the
 * owner only. The attempt to create the file also decides which of the two happens.
 */
#include "security/secret_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "security/tokens.h"

namespace velmora::backend {

namespace {

Result<std::string> read_secret(const std::filesystem::path& path, std::string_view empty_hint) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"Cannot read " + path.string() + "."};
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string secret = buffer.str();
  // The stored line ends in a newline that load_or_create_secret() does not return, so it is
  // trimmed for later reads to give the same secret.
  while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r' || secret.back() == ' ')) {
    secret.pop_back();
  }
  if (secret.empty()) return Error{path.string() + " is empty" + std::string(empty_hint) + "."};
  return secret;
}

}  // namespace

Result<std::string> load_or_create_secret(const std::filesystem::path& path) {
  // O_EXCL tests and creates in one step, so an existing secret is never overwritten.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) {
      // The mode given to open() applies only to a new file.
      if (::chmod(path.c_str(), 0600) != 0) {
        return Error{"Cannot make " + path.string() + " private: " + std::strerror(errno) + "."};
      }
      return read_secret(path, "; delete it to have a new secret made");
    }
    return Error{"Cannot create " + path.string() + ": " + std::strerror(errno) + "."};
  }
  std::string secret = random_token();
  std::string line = secret + "\n";
  // A short write counts as a failure.
  bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    // A leftover partial file would be taken for the secret on the next call.
    std::filesystem::remove(path);
    return Error{"Cannot write " + path.string() + "."};
  }
  return secret;
}

// Never creates the file or changes its mode.
Result<std::string> read_secret_file(const std::filesystem::path& path) { return read_secret(path, ""); }

}  // namespace velmora::backend
