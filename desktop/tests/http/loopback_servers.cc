/*
 * Gives HTTP tests loopback servers that answer with exact bytes, short-lived TLS certificates and
 * an environment without proxy settings. A RawServer accepts connections on one thread and runs
 * its handler for each connection on a worker thread. The ready-made handlers read a request,
 * record it and then send a fixed response, so a client that has its response can already find its
 * request in the server's list. That list and the workers share one mutex. Stopping ends the
 * acceptor first and the workers after it.
 */
#include "loopback_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace velmora::testing {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast is needed because std::tolower is undefined for negative char values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool read_more(int fd, std::string& buf) {
  char chunk[65536];
  ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
  // A closed connection and an error look the same to the caller.
  if (n <= 0) return false;
  buf.append(chunk, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

std::string WireRequest::request_line() const { return head.substr(0, head.find("\r\n")); }

// Walks from one line break to the next and stops at the blank line. In "GET / HTTP/1.1\r\nHost:
// a\r\n\r\n" the breaks are at 14, 23 and 25: the first pair yields "Host: a", and 25 is 23 + 2,
// so the walk ends.
std::vector<std::string> WireRequest::header_lines() const {
  std::vector<std::string> lines;
  std::size_t pos = head.find("\r\n");
  while (pos != std::string::npos) {
    std::size_t next = head.find("\r\n", pos + 2);
    if (next == std::string::npos || next == pos + 2) break;
    lines.push_back(head.substr(pos + 2, next - pos - 2));
    pos = next;
  }
  return lines;
}

// Returns the first match, ignoring case and dropping leading spaces. A missing header and an
// empty one both give an empty string; has_header tells them apart.
std::string WireRequest::header(std::string_view name) const {
  for (const auto& line : header_lines()) {
    auto colon = line.find(':');
    if (colon != std::string::npos && lower(line.substr(0, colon)) == lower(name)) {
      std::string v = line.substr(colon + 1);
      while (!v.empty() && v.front() == ' ') v.erase(0, 1);
      return v;
    }
  }
  return {};
}

bool WireRequest::has_header(std::string_view name) const {
  for (const auto& line : header_lines()) {
    auto colon = line.find(':');
    if (colon != std::string::npos && lower(line.substr(0, colon)) == lower(name)) return true;
  }
  return false;
}

// False means that the connection ended before the head was complete; a body cut short still
// returns true with what arrived. Bytes beyond the request are dropped, so a client must wait for
// the response before it sends the next request.
bool read_request(int fd, WireRequest& out) {
  std::string buf;
  std::size_t end;
  while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
    if (!read_more(fd, buf)) return false;
  }
  out.head = buf.substr(0, end + 4);
  std::string rest = buf.substr(end + 4);
  std::string length = out.header("content-length");
  if (!length.empty()) {
    std::size_t want = std::stoul(length);
    while (rest.size() < want) {
      if (!read_more(fd, rest)) break;
    }
    out.body = rest.substr(0, want);
  } else if (lower(out.header("transfer-encoding")) == "chunked") {
    for (;;) {
      std::size_t line_end;
      while ((line_end = rest.find("\r\n")) == std::string::npos) {
        if (!read_more(fd, rest)) return true;
      }
      std::size_t size = std::stoul(rest.substr(0, line_end), nullptr, 16);
      // Waits for the size line, its break, the data and the data's break. For "5\r\nhello\r\n"
      // that is 1 + 2 + 5 + 2 = 10 bytes, which are erased once "hello" is taken.
      while (rest.size() < line_end + 2 + size + 2) {
        if (!read_more(fd, rest)) return true;
      }
      out.body += rest.substr(line_end + 2, size);
      rest.erase(0, line_end + 2 + size + 2);
      if (size == 0) break;
    }
  }
  return true;
}

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a signal that would end the test process.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

RawServer::RawServer(Handler handler) : m_handler(std::move(handler)) {
  m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below reads back which one it was.
  addr.sin_port = 0;
  if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 64) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  socklen_t len = sizeof addr;
  ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  m_acceptor = std::thread([this] { accept_loop(); });
}

// Once the acceptor is joined, no worker can be added and the listening socket is unused. The
// workers are joined outside the lock, since one may still need it in record(). A handler blocked
// in recv ends only when its client closes or sends.
RawServer::~RawServer() {
  m_stop = true;
  m_acceptor.join();
  ::close(m_listen);
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(m_mutex);
    workers.swap(m_workers);
  }
  for (auto& t : workers) t.join();
}

std::string RawServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

// Sleeps in steps of 10 ms so that a handler delaying its answer does not hold up the server's
// shutdown.
void RawServer::wait(int ms) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!m_stop && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void RawServer::record(WireRequest request) {
  std::lock_guard lock(m_mutex);
  m_requests.push_back(std::move(request));
}

// Returns a copy, because workers may add requests while the caller reads.
std::vector<WireRequest> RawServer::requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

void RawServer::accept_loop() {
  while (!m_stop) {
    pollfd p{m_listen, POLLIN, 0};
    // The 20 ms limit bounds how long a stop request can go unnoticed.
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept(m_listen, nullptr, nullptr);
    if (fd < 0) continue;
    ++m_connections;
    std::lock_guard lock(m_mutex);
    m_workers.emplace_back([this, fd] {
      // An exception that left the thread function would end the whole process; here it only ends
      // the connection.
      try {
        m_handler(fd, *this);
      } catch (...) {
      }
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
    });
  }
}

RawServer::Handler reply_with(std::string response) {
  return [response](int fd, RawServer& server) {
    WireRequest req;
    while (read_request(fd, req)) {
      server.record(req);
      send_all(fd, response);
      // Must be emptied for the next round: read_request appends chunked data to the body and
      // leaves it untouched when a request has none.
      req = {};
    }
  };
}

// Returns after one response, and the worker then closes the connection.
RawServer::Handler reply_once(std::string response) {
  return [response](int fd, RawServer& server) {
    WireRequest req;
    if (!read_request(fd, req)) return;
    server.record(req);
    send_all(fd, response);
  };
}

TlsFiles::TlsFiles(std::string_view issuer_pem) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/velmora-tls-XXXXXX";
  dir = ::mkdtemp(tmpl);
  cert = dir + "/cert.pem";
  key = dir + "/key.pem";

  // A forged issuer is only considered when the signature's key type matches its key.
  X509* issuer = nullptr;
  if (!issuer_pem.empty()) {
    BIO* bio = BIO_new_mem_buf(issuer_pem.data(), static_cast<int>(issuer_pem.size()));
    issuer = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!issuer) throw std::runtime_error("unreadable issuer certificate");
  }
  const bool rsa = issuer && EVP_PKEY_get_base_id(X509_get0_pubkey(issuer)) == EVP_PKEY_RSA;
  EVP_PKEY* pkey = rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256");
  X509* x = X509_new();
  // The value 2 stands for X.509 version 3, which extensions require.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600);
  X509_set_pubkey(x, pkey);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(x, name);
  if (issuer) {
    // Only the issuer's name is taken over. The signature below is still made with the new key, so
    // it does not verify against the issuer's key.
    X509_set_issuer_name(x, X509_get_subject_name(issuer));
    X509_free(issuer);
  }
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  // Clients that connect by address look for it among the alternative names.
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
  X509_add_ext(x, san, -1);
  X509_EXTENSION_free(san);
  // Signed last, because the signature covers the names, dates and extensions set above.
  X509_sign(x, pkey, EVP_sha256());

  FILE* f = std::fopen(cert.c_str(), "w");
  PEM_write_X509(f, x);
  std::fclose(f);
  f = std::fopen(key.c_str(), "w");
  PEM_write_PrivateKey(f, pkey, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  X509_free(x);
  EVP_PKEY_free(pkey);
}

TlsFiles::~TlsFiles() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(dir, ec);
}

namespace {
constexpr const char* kProxyVariables[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy",
                                           "ALL_PROXY",  "all_proxy",  "NO_PROXY",    "no_proxy"};
}

ProxyVariablesCleared::ProxyVariablesCleared() {
  for (const char* name : kProxyVariables) {
    // Only variables that were set are saved, so an unset one is not brought back as an empty
    // value.
    if (const char* v = std::getenv(name)) m_saved.emplace_back(name, v);
    ::unsetenv(name);
  }
}

ProxyVariablesCleared::~ProxyVariablesCleared() {
  // Clears all the names first, so a variable set in the meantime but absent at the start does not
  // remain.
  for (const char* name : kProxyVariables) ::unsetenv(name);
  for (const auto& [name, value] : m_saved) ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace velmora::testing
