/*
 * Runs a backend program as a child process on three fixed loopback ports and acts as its client:
 * it posts actions, reads the mail files the program leaves on disk and chains both into a ready
 * account. start() has to succeed first, since the other methods do not check for it. They reach
 * the child only through kApiPort and the data folder, both given to it on its command line, and
 * never through m_process. Failures come back as text or as empty values for the test to assert
 * on.
 */
#include "backend_stand_in.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// A listener on the port makes the bind fail; a closing connection of an earlier run does not.
bool port_free(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The probe socket is closed before returning, because the child has to bind this same port
  // next.
  const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return free;
}

bool wait_for_port(int port, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The port is tried before the clock is read, so a free port returns at once even with a zero
  // time-out.
  while (!port_free(port)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(250ms);
  }
  return true;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as empty text, which mailed_link() passes over and tries
  // again in its next round.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

BackendStandIn::BackendStandIn(std::string program, std::string home)
    : m_program(std::move(program)), m_home(std::move(home)), m_data(m_home + "/backend") {}

BackendStandIn::~BackendStandIn() {
  // Null until start() gets past its port checks, so there may be nothing to stop.
  if (m_process) m_process->stop();
}

std::string BackendStandIn::start() {
  for (int port : {kApiPort, kBroadcastPort, kMockPort}) {
    // Each port has its own 30 s, so this loop can take close to 90 s in all.
    if (!wait_for_port(port, 30s)) {
      return "127.0.0.1:" + std::to_string(port) +
             " is busy; the desktop's local client build needs it for the backend stand-in";
    }
  }
  m_process = std::make_unique<Process>(
      std::vector<std::string>{m_program, "--port", std::to_string(kApiPort), "--broadcast-port",
                               std::to_string(kBroadcastPort), "--mock-port", std::to_string(kMockPort), "--data-dir",
                               m_data, "--client-url", "velmora://localhost"},
      std::map<std::string, std::string>{}, m_home);
  // Compared with the child's whole output, final newline included, so one extra printed line
  // would count as not ready.
  const std::string ready = "listening on http://127.0.0.1:" + std::to_string(kApiPort) +
                            " broadcast ws://127.0.0.1:" + std::to_string(kBroadcastPort) +
                            " mocks http://127.0.0.1:" + std::to_string(kMockPort) + "\n";
  // 150 rounds of 100 ms give about 15 s; a true wait(0ms) ends the loop early, and the output
  // alone then decides the result.
  for (int i = 0; i < 150 && m_process->out() != ready && !m_process->wait(0ms); ++i)
    std::this_thread::sleep_for(100ms);
  return m_process->out() == ready ? "" : "the backend stand-in did not come up: " + m_process->err();
}

std::string BackendStandIn::mailed_link(const std::string& to, const std::string& kind) const {
  const fs::path outbox = fs::path(m_data) / "outbox";
  const std::regex link(R"(velmora://localhost/\S+)");
  for (int i = 0; i < 100; ++i) {
    std::vector<fs::path> mails;
    std::error_code missing;
    // With the error code passed, an outbox that does not exist yet gives an empty range instead
    // of throwing, so polling goes on for about 10 s.
    for (const auto& entry : fs::directory_iterator(outbox, missing)) {
      if (entry.path().filename().string().ends_with("-" + kind + ".txt")) mails.push_back(entry.path());
    }
    // Sorting through reverse iterators puts the highest file name first.
    std::sort(mails.rbegin(), mails.rend());
    for (const fs::path& mail : mails) {
      const std::string text = slurp(mail);
      std::smatch found;
      if (text.starts_with("To: " + to + "\n") && std::regex_search(text, found, link)) return found[0];
    }
    std::this_thread::sleep_for(100ms);
  }
  return {};
}

BackendStandIn::Reply BackendStandIn::post(const std::string& action, const json& body,
                                           const std::string& token) const {
  httplib::Client client("127.0.0.1", kApiPort);
  client.set_read_timeout(10, 0);
  httplib::Headers headers{{"Accept", "application/json"}};
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  auto res = client.Post("/api/" + action, headers, body.dump(), "application/json");
  // No reply leaves status at 0, which no HTTP answer has.
  if (!res) return {};
  return {res->status, json::parse(res->body, nullptr, false)};
}

json BackendStandIn::new_person(const std::string& name, const std::string& email, const std::string& password) const {
  httplib::Client client("127.0.0.1", kApiPort);
  auto pass = client.Post("/captcha/token");
  if (!pass || pass->status != 200) return nullptr;
  const Reply registered =
      post("auth_register", {{"name", name},
                             {"email", email},
                             {"password", password},
                             {"password_confirmation", password},
                             {"website", ""},
                             {"turnstile_token", json::parse(pass->body, nullptr, false).value("token", "")}});
  if (registered.status != 200 && registered.status != 201) return nullptr;
  // velmora://localhost/verify-email?id=..&hash=..&expires=..&signature=.., digits and hex only.
  const std::string link = mailed_link(email, "verify-email");
  // Starts as an object so that an empty link posts {} and the status check below ends the run. A
  // link with ?id=7&hash=ab gives {"id":"7","hash":"ab"}, the values staying strings.
  json verify = json::object();
  const std::regex field(R"([?&](id|hash|expires|signature)=([^&]*))");
  for (std::sregex_iterator it(link.begin(), link.end(), field), end; it != end; ++it) {
    verify[(*it)[1].str()] = (*it)[2].str();
  }
  if (post("auth_verify_email", verify).status != 200) return nullptr;
  const Reply login = post("auth_login", {{"email", email}, {"password", password}});
  return login.status == 200 ? login.body["data"] : json(nullptr);
}

std::string window_screenshot(const std::string& path) {
  const std::string id = shell("xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | head -n1");
  // The id is cut at its newline, which would otherwise split the command. The path must hold no
  // single quote.
  return shell("import -window " + id.substr(0, id.find('\n')) + " '" + path + "' 2>&1");
}

}  // namespace velmora::testing
