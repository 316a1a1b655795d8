// Child processes for the window tests: started with extra environment, output captured to
// files, always ended by the test.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace velmora::testing {

class Process {
 public:
  // `env` entries override the inherited environment; an empty value removes the variable.
  Process(std::vector<std::string> argv, const std::map<std::string, std::string>& env, const std::string& out_dir);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // The exit code once the process ends within the time-out (128 + signal when killed).
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // SIGTERM, then SIGKILL after three seconds; returns the exit status.
  int stop();

  std::string out() const;
  std::string err() const;
  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  std::optional<int> m_status;
  std::string m_out_path;
  std::string m_err_path;
};

// Runs a shell command and returns its standard output.
std::string shell(const std::string& command);

// A folder that stands in for the user's home, cache and data folders.
std::string fresh_home(const std::string& name);

// The environment of a program run in the window tests: its home, cache, data and
// configuration folders below `home`, hardware acceleration off, and https sent to a closed
// loopback proxy (the banner's update check would leave the machine) while loopback stays direct.
std::map<std::string, std::string> window_env(const std::string& home);

}  // namespace velmora::testing
