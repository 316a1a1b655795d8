// Hostile import files against the real server: each is answered soon, within a bounded
// amount of memory, and the server answers system_health all the while.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "formats/document.h"
#include "support/backend_process.h"
#include "support/hostile_imports.h"

namespace velmora::backend::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A figure of /proc/<pid>/status ("VmHWM", "VmRSS") in bytes; 0 when it cannot be read.
std::size_t status_bytes(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

// Starts the process's peak resident memory again from what it holds now.
void reset_peak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

constexpr std::size_t kMiB = 1024 * 1024;
// Far above what any of these files may cost (their text is at most a few megabytes and what
// an import writes is capped at 25 MB), far below what the files cost when nothing bounds them.
// Under AddressSanitizer every block carries red zones and freed ones wait in its quarantine
// (256 MB by default), so the same import holds several times as much and runs slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSanitizerFactor = 3;
#else
constexpr std::size_t kSanitizerFactor = 1;
#endif
constexpr std::size_t kMemoryBound = 400 * kMiB * kSanitizerFactor;
constexpr auto kTimeBound = std::chrono::seconds(20 * kSanitizerFactor);
// The imports hold one action slot at a time, so a health check finds another free.
constexpr auto kHealthBound = std::chrono::seconds(2 * kSanitizerFactor);

// Asks for system_health every 50 ms until stopped; records the slowest answer and any that
// failed. A server that holds four times the bound is killed, so a runaway import cannot
// take the machine's memory with it.
class HealthWatch {
 public:
  explicit HealthWatch(const BackendProcess& server) : m_server(server) {
    m_thread = std::thread([this] {
      while (!m_stop) {
        auto start = Clock::now();
        auto reply = m_server.post("system_health");
        auto took = Clock::now() - start;
        if (reply.status != 200) ++m_failures;
        if (took > m_slowest.load()) m_slowest = took;
        if (status_bytes(m_server.pid(), "VmRSS") > 4 * kMemoryBound) {
          kill(m_server.pid(), SIGKILL);
          m_killed = true;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  ~HealthWatch() {
    m_stop = true;
    m_thread.join();
  }

  int failures() const { return m_failures; }
  Clock::duration slowest() const { return m_slowest; }
  bool killed() const { return m_killed; }

 private:
  const BackendProcess& m_server;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_killed{false};
  std::atomic<int> m_failures{0};
  std::atomic<Clock::duration> m_slowest{Clock::duration::zero()};
  std::thread m_thread;
};

std::string as_json(const std::string& yaml) {
  auto document = formats::parse_document(yaml);
  EXPECT_TRUE(document.ok()) << document.error();
  return document.ok() ? document->dump() : std::string();
}

constexpr std::string_view kTooManySteps = "Reading the file means following its references through more than ";
// What an import writes stops at 25 MB; the rest of the examples are cut, and the message says so.
constexpr std::string_view kCut =
    "The file's examples, bodies and descriptions come to more than 25 MB as an import writes them, so what came "
    "after that was left out (";

TEST(ImportBudgetTest, HostileFilesAreAnsweredSoonAndWithinMemoryWhileTheServerKeepsAnswering) {
  struct Case {
    std::string name;
    std::string text;
    int want_status;
    std::string_view want_message;  // a part of it
  };
  const Case cases[] = {
      {"form body, allOf fan-out", fan_out_body("allOf", "application/x-www-form-urlencoded"), 422, kTooManySteps},
      {"multipart body, allOf fan-out", fan_out_body("allOf", "multipart/form-data"), 422, kTooManySteps},
      {"JSON body, allOf fan-out (one sketch, cut at its size)", fan_out_body("allOf", "application/json"), 200, ""},
      {"form body, anyOf fan-out (no fields)", fan_out_body("anyOf", "application/x-www-form-urlencoded"), 200, ""},
      {"form body, oneOf fan-out (no fields)", fan_out_body("oneOf", "application/x-www-form-urlencoded"), 200, ""},
      {"JSON bodies and responses, allOf fan-out", fan_out_responses("allOf"), 422, kTooManySteps},
      // Only the first choice is sketched, so these stay small.
      {"JSON bodies and responses, anyOf fan-out", fan_out_responses("anyOf"), 200, ""},
      {"JSON bodies and responses, oneOf fan-out", fan_out_responses("oneOf"), 200, ""},
      {"Swagger 2.0 definitions, allOf fan-out", swagger_fan_out(), 422, kTooManySteps},
      {"one example over 20,000 responses", spread_response_example(), 200, kCut},
      {"one example over 20,000 responses, as JSON", as_json(spread_response_example()), 200, kCut},
      {"one example over 5,000 request bodies", spread_request_example(), 200, kCut},
      {"one example over 5,000 request bodies, as JSON", as_json(spread_request_example()), 200, kCut},
      {"30,000 query parameters", many_parameters(), 200, ""},
      {"500,000 keys in one object, as JSON", many_keys_document(), 200, ""},
      {"a plain file of 2 MB", plain_openapi(2 * kMiB), 200, ""},
  };

  BackendProcess server;
  TestUser ada = server.make_user("Ada", "ada@example.com");
  auto team = make_team(server, ada, "Imports");
  HealthWatch health(server);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(health.killed()) << "the server passed " << 4 * kMemoryBound / kMiB << " MB and was stopped";
    std::size_t before = status_bytes(server.pid(), "VmRSS");
    reset_peak(server.pid());
    auto start = Clock::now();
    auto reply = server.post("import_store", {{"workspace_id", team}, {"text", c.text}}, ada.token);
    auto took = Clock::now() - start;
    EXPECT_EQ(reply.status, c.want_status) << reply.raw.substr(0, 300);
    if (!c.want_message.empty()) {
      std::string message = reply.body.is_object() ? reply.body.value("message", "") : "";
      EXPECT_NE(message.find(c.want_message), std::string::npos) << reply.raw;
    }
    EXPECT_LT(took, kTimeBound);
    std::size_t peak = status_bytes(server.pid(), "VmHWM");
    EXPECT_LT(peak > before ? peak - before : 0, kMemoryBound)
        << "peak " << peak / kMiB << " MB, from " << before / kMiB << " MB";
  }
  EXPECT_EQ(health.failures(), 0);
  EXPECT_LT(health.slowest(), kHealthBound);
  EXPECT_FALSE(health.killed());
}

}  // namespace
}  // namespace velmora::backend::testing
