// Loopback HTTP and HTTPS servers for the updater tests, on free ports, stopped on destruction.
// The HTTPS server presents a throw-away self-signed certificate for 127.0.0.1.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

namespace velmora::testing {

// A certificate and key made at run time; `pem` is what the updater is told to trust.
struct TestCertificate {
  TestCertificate();
  ~TestCertificate();
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;

  X509* certificate = nullptr;
  EVP_PKEY* key = nullptr;
  std::string pem;
};

class TestServer {
 public:
  enum class Scheme { Http, Https };

  explicit TestServer(Scheme scheme);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  httplib::Server& routes() { return *m_server; }
  // Binds a free port and serves on a thread of its own.
  void start();
  std::string url(const std::string& path) const;
  const std::string& ca_pem() const { return m_certificate.pem; }

 private:
  TestCertificate m_certificate;
  std::unique_ptr<httplib::Server> m_server;
  std::thread m_thread;
  std::string m_base;
};

// A loopback port with nothing listening on it.
int closed_port();

}  // namespace velmora::testing
