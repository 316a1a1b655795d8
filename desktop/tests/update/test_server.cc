/*
 * Runs a loopback web server for a test, over plain HTTP or over HTTPS with a certificate made on
 * the spot. The constructor picks the server type, start() binds a port and serves on a second
 * thread, and the destructor stops and joins it. Addresses from url() are complete only after
 * start(), because the port is unknown until then.
 */
#include "test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <stdexcept>

namespace velmora::testing {

TestCertificate::TestCertificate() {
  key = EVP_EC_gen("P-256");
  certificate = X509_new();
  if (!key || !certificate) throw std::runtime_error("certificate");
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  // Validity begins a minute in the past, so the certificate already counts as valid when it is
  // first used.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, as the certificate signs itself.
  X509_set_issuer_name(certificate, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  // Clients match an IP address against the alternative name, and CA:TRUE lets the certificate
  // serve as its own root.
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext stores a copy, so this one must be freed here.
    X509_EXTENSION_free(extension);
  }
  // Signing comes after the last change, since the signature covers the fields and extensions.
  X509_sign(certificate, key, EVP_sha256());
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate);
  char* data = nullptr;
  // `data` points into the BIO's own memory, so it is copied before the BIO is freed.
  long size = BIO_get_mem_data(bio, &data);
  pem.assign(data, static_cast<std::size_t>(size));
  BIO_free(bio);
}

TestCertificate::~TestCertificate() {
  X509_free(certificate);
  EVP_PKEY_free(key);
}

TestServer::TestServer(Scheme scheme) {
  if (scheme == Scheme::Https) {
    // m_certificate is declared before m_server, so it exists by now and is destroyed after the
    // server.
    m_server = std::make_unique<httplib::SSLServer>(m_certificate.certificate, m_certificate.key);
  } else {
    m_server = std::make_unique<httplib::Server>();
  }
  m_base = scheme == Scheme::Https ? "https://127.0.0.1:" : "http://127.0.0.1:";
}

void TestServer::start() {
  // Binding happens on the calling thread, so the port is known and url() usable when start()
  // returns.
  int port = m_server->bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("bind");
  m_base += std::to_string(port);
  m_thread = std::thread([this] { m_server->listen_after_bind(); });
  // listen_after_bind blocks its thread, so readiness is polled: up to 500 waits of 2 ms, about a
  // second.
  for (int i = 0; i < 500 && !m_server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TestServer::~TestServer() {
  // Stopping makes the listening call return, without which the join would wait forever.
  m_server->stop();
  // Not joinable when start() was never called.
  if (m_thread.joinable()) m_thread.join();
}

std::string TestServer::url(const std::string& path) const { return m_base + path; }

int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays zero, which lets the system choose a free one; getsockname then reads it back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace velmora::testing
