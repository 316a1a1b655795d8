/*
 * Starts child programs for the tests, with their output in files, and supplies the homes and
 * environments they run in. The constructor forks, and the child redirects its own output and
 * becomes the program. After that wait() is the one place that reaps it and stores the decoded
 * status, which stop() and the destructor look at before they signal anything. The child leads its
 * own process group, so whatever it started can be ended along with it.
 */
#include "test_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace velmora::testing {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A signal death is folded into the exit code range the way a shell does it: SIGTERM is 15, so it
// reads as 143.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

Process::Process(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
                 const std::string& out_dir) {
  static int counter = 0;
  const std::string stem = out_dir + "/process-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  m_out_path = stem + ".out";
  m_err_path = stem + ".err";
  m_pid = fork();
  if (m_pid == 0) {
    // The group id becomes the child's own pid, which is what makes kill(-m_pid) reach its
    // descendants.
    setpgid(0, 0);
    for (const auto& [name, value] : env) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    const int out = open(m_out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(m_err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp failed. _exit skips the atexit handlers copied by fork, among them
    // the one from fresh_home() that deletes the parent's homes.
    _exit(127);
  }
}

Process::~Process() {
  if (m_pid > 0 && !m_status) stop();
  // The web processes belong to the program's group; none may outlive the test.
  if (m_pid > 0) kill(-m_pid, SIGKILL);
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
  if (m_status) return m_status;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_status = decode_status(status);
      return m_status;
    }
    // Checked after the poll, so a zero time-out still asks once whether the process has ended.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int Process::stop() {
  if (m_status) return *m_status;
  kill(m_pid, SIGTERM);
  if (auto code = wait(std::chrono::seconds(3))) return *code;
  kill(-m_pid, SIGKILL);
  kill(m_pid, SIGKILL);
  return wait(std::chrono::seconds(5)).value_or(-1);
}

std::string Process::out() const { return slurp(m_out_path); }
std::string Process::err() const { return slurp(m_err_path); }

std::string shell(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

std::string fresh_home(const std::string& name) {
  // Every home made by this test process goes when the process ends.
  static std::vector<std::filesystem::path> made;
  // The handler is registered once, and after `made` is constructed. Exit work runs in reverse
  // order, so the handler still finds the list alive.
  static const bool cleanup_registered = [] {
    std::atexit([] {
      std::error_code ignored;
      for (const auto& path : made) std::filesystem::remove_all(path, ignored);
    });
    return true;
  }();
  (void)cleanup_registered;
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("velmora-window-" + std::to_string(getpid()) + "-" + name);
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  made.push_back(home);
  return home.string();
}

std::map<std::string, std::string> window_env(const std::string& home) {
  return {{"HOME", home},
          {"XDG_CACHE_HOME", home + "/cache"},
          {"XDG_DATA_HOME", home + "/data"},
          {"XDG_CONFIG_HOME", home + "/config"},
          {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
          {"https_proxy", "http://127.0.0.1:9"},
          {"HTTPS_PROXY", "http://127.0.0.1:9"},
          {"no_proxy", "127.0.0.1,localhost"},
          {"NO_PROXY", "127.0.0.1,localhost"}};
}

}  // namespace velmora::testing
