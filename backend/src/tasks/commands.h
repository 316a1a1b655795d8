// Command-line steps on a data folder, run in place of the server:
//
//   velmora-backend promote EMAIL [--data-dir DIR]   makes an existing account a super-administrator
//   velmora-backend seed-site [--data-dir DIR]       fills the website figures for a demonstration
//
// There is no built-in administrator account or password: a person with access to the
// data folder names an account that already signed up. Both steps migrate the
// database first, so they work on a folder the server has not opened yet only when
// the database file exists.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace velmora::backend {

// Runs the command named by args[0] (argv without the program name) and returns its
// exit code, or nullopt when args[0] names no command.
std::optional<int> run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace velmora::backend
