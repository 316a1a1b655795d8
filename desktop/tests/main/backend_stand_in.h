// The backend stand-in for window tests that sign in: started on the fixed addresses the
// embedded local client build calls, with its database and mail outbox in a folder of the
// test's home, stopped with the object. Also what such tests give the desktop program.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "test_process.h"

namespace velmora::testing {

class BackendStandIn {
 public:
  static constexpr int kApiPort = 8000;
  static constexpr int kBroadcastPort = 8080;
  static constexpr int kMockPort = 8001;

  // Nothing starts yet; the data folder is `home`/backend.
  BackendStandIn(std::string program, std::string home);
  ~BackendStandIn();
  BackendStandIn(const BackendStandIn&) = delete;
  BackendStandIn& operator=(const BackendStandIn&) = delete;

  // Waits for the fixed ports, starts the program and waits for its ready line; empty when it
  // is up, else why not.
  std::string start();

  // The first client link in the newest mail of this kind ("verify-email", "invite") to `to`,
  // waiting for it to arrive; empty when none came.
  std::string mailed_link(const std::string& to, const std::string& kind) const;

  // An action posted as `token` (empty: signed out): the reply's status and body (null when
  // no reply came or it was not JSON).
  struct Reply {
    int status = 0;
    nlohmann::json body;
  };
  Reply post(const std::string& action, const nlohmann::json& body, const std::string& token = "") const;

  // A new verified account signed in through the actions: {"token", "user"} of the login reply,
  // or null when a step failed.
  nlohmann::json new_person(const std::string& name, const std::string& email, const std::string& password) const;

 private:
  std::string m_program;
  std::string m_home;
  std::string m_data;
  std::unique_ptr<Process> m_process;
};

// A PNG of the visible Velmora window at `path`; empty, or what the capture said.
std::string window_screenshot(const std::string& path);

}  // namespace velmora::testing
