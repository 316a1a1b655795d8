// Loopback HTTP and HTTPS servers (cpp-httplib) for the sender, updater and dispatcher tests,
// on free ports of 127.0.0.1, stopped on destruction. The HTTPS server presents a throw-away
// certificate (test_certificate.h).
#pragma once

#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "support/test_certificate.h"

namespace velmora::testing {

class TestServer {
 public:
  enum class Scheme { Http, Https };

  explicit TestServer(Scheme scheme, TestCertificate certificate = TestCertificate());
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  httplib::Server& routes() { return *m_server; }
  // Binds a free port and serves on a thread of its own.
  void start();
  std::string url(const std::string& path) const;
  // The certificate the HTTPS server presents, for a client that is told to trust it.
  const std::string& ca_pem() const { return m_certificate.pem; }

 private:
  TestCertificate m_certificate;
  std::unique_ptr<httplib::Server> m_server;
  std::thread m_thread;
  std::string m_base;
};

// A loopback port that nothing listens on: free to bind, and a connection to it is refused.
int free_port();

}  // namespace velmora::testing
