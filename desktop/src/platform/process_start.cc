/*
 * Launches a program with its streams, descriptors and session separated from ours, and ends this
 * process without teardown. The launch collects its settings in a SpawnSetup, stops at the first
 * one that fails, and then spawns.
 */
#include "platform/process_start.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "base/os_error.h"

extern char** environ;

namespace velmora {
namespace {

// Ties the two spawn structures to a scope so that each return path destroys them; a copy would
// destroy them twice.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

}  // namespace

Result<void> start_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  SpawnSetup setup;
  int rc = 0;
  for (int fd = 0; fd <= 2 && rc == 0; ++fd) {
    rc = posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  // Closes descriptors from 3 upwards in the child, leaving the three just opened.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  if (rc == 0) rc = posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID);
  if (rc != 0) return Error{os_error_text(rc)};

  std::vector<std::string> argv_text;
  argv_text.reserve(arguments.size() + 1);
  argv_text.push_back(program.string());
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once argv_text is complete, since growth could move the strings. The
  // null pointer ends the list.
  for (auto& item : argv_text) argv.push_back(item.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  rc = posix_spawn(&pid, argv_text.front().c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  // posix_spawn returns the error number itself and errno is not consulted.
  if (rc != 0) return Error{os_error_text(rc)};
  return {};
}

void end_process_now(int code) {
  // _Exit does not flush stdio buffers, so pending output is written here.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace velmora
