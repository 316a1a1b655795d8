// The running program's own file and command line, as the operating system reports them.
// Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace velmora {

// The program file's path, or the system's error text.
Result<std::filesystem::path> running_program_path();

// The arguments the program was started with, its own path (the first one) left out.
std::vector<std::string> running_program_arguments();

}  // namespace velmora
