/*
 * Reads the program's path and its start arguments from the proc file system; an unreadable
 * command line gives an empty list.
 */
#include "platform/running_program.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "base/os_error.h"

namespace velmora {

Result<std::filesystem::path> running_program_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return Error{os_error_text(error.value())};
  return path;
}

std::vector<std::string> running_program_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < text.size()) {
    // Arguments are separated by NUL bytes, and two in a row mean an empty argument, which is
    // kept: "prog\0--a\0\0b\0" yields "--a", "" and "b" once the program's path is removed.
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    arguments.emplace_back(text, start, end - start);
    start = end + 1;
  }
  // Without even the program's path there is nothing to forward.
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

}  // namespace velmora
