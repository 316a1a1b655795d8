// Test harness: the real velmora-backend on free loopback ports with a fresh data
// folder, and small helpers to call it and to read its outbox.
//
// Written in C++17 so the websocket test, which websocketpp limits to C++17, can
// share it.
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::backend::testing {

struct Reply {
  int status = 0;
  nlohmann::json body;  // null when the body is not JSON
  std::string raw;
  std::map<std::string, std::string> headers;  // names in lower case
};

struct TestUser {
  std::int64_t id = 0;
  std::string name;
  std::string email;
  std::string password;
  std::string token;
};

class BackendProcess {
 public:
  // Starts the server with these extra flags, and at most `descriptor_limit` open files
  // when one is given; fails the test when it does not come up.
  explicit BackendProcess(std::vector<std::string> extra_flags = {},
                          std::optional<std::uint64_t> descriptor_limit = std::nullopt);
  ~BackendProcess();
  BackendProcess(const BackendProcess&) = delete;
  BackendProcess& operator=(const BackendProcess&) = delete;

  pid_t pid() const { return m_pid; }
  std::uint16_t port() const { return m_port; }
  std::uint16_t broadcast_port() const { return m_broadcast_port; }
  std::uint16_t mock_port() const { return m_mock_port; }
  const std::string& data_dir() const { return m_data_dir; }
  std::string database_path() const { return m_data_dir + "/velmora.sqlite"; }

  // POST /api/<action> with a JSON body (or raw text), optional bearer token, socket id and origin.
  Reply post(const std::string& action, const nlohmann::json& body = nlohmann::json::object(),
             const std::string& token = "", const std::string& socket_id = "") const;
  Reply post_raw(const std::string& path, const std::string& body, const std::string& content_type,
                 const std::map<std::string, std::string>& headers = {}) const;
  Reply get(const std::string& path, const std::map<std::string, std::string>& headers = {}) const;
  Reply options(const std::string& path, const std::map<std::string, std::string>& headers) const;
  // POST /api/<action> from another client address (any 127.x.y.z), as the server's
  // per-client limits see it.
  Reply post_from(const std::string& source, const std::string& action, const nlohmann::json& body) const;

  // A fresh captcha pass from the stand-in.
  std::string captcha_pass() const;

  // The mails sent to this address of the given kind, oldest first (whole file texts).
  std::vector<std::string> mails(const std::string& to, const std::string& kind) const;
  // The first link in the newest such mail; fails the test when there is none.
  std::string last_link(const std::string& to, const std::string& kind) const;

  // Registers, verifies from the outbox and signs in.
  TestUser make_user(const std::string& name, const std::string& email,
                     const std::string& password = "secret123") const;
  // Registers without verifying.
  void register_user(const std::string& name, const std::string& email, const std::string& password) const;

  // Runs SQL directly on the database (for state no action can set yet) and returns
  // the first column of the first row, or nullopt.
  std::optional<std::string> sql(const std::string& statement) const;

 private:
  pid_t m_pid = -1;
  std::uint16_t m_port = 0;
  std::uint16_t m_broadcast_port = 0;
  std::uint16_t m_mock_port = 0;
  std::string m_data_dir;
};

// The query parameters of a URL (percent-decoded).
std::map<std::string, std::string> query_of(const std::string& url);

// A team workspace owned by the user; returns its id.
std::int64_t make_team(const BackendProcess& server, const TestUser& owner, const std::string& name);

// Invites `member` into the workspace with the role and accepts the invite as them.
void add_member(const BackendProcess& server, const TestUser& owner, std::int64_t workspace_id, const TestUser& member,
                const std::string& role);

}  // namespace velmora::backend::testing
