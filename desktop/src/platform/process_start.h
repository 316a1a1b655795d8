// Starting another program, detached from this one, and ending this process.
//
// The started program gets its own session, no terminal streams of ours (standard input,
// output and error are /dev/null) and none of our other open files, so it outlives this
// process and holds none of its sockets. Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace velmora {

// Starts `program` with `arguments` (argv[0] is the program's path); the error is the
// system's text, e.g. "No such file or directory (os error 2)".
Result<void> start_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Ends the process at once with `code`, after flushing the standard streams; no destructors
// or exit handlers run, because other threads may still be using what they would tear down.
[[noreturn]] void end_process_now(int code);

}  // namespace velmora
