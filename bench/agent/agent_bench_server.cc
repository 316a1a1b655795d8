// Serves, on free loopback ports until killed, the local agent, a target for its sends and the
// floor for /send: a forwarder that answers each request with one fresh libcurl request to the
// target. Prints "agent <port> target <port> floor <port>" once all three listen.
//
// The target and the floor listen with the system's full backlog, so a burst of fresh
// connections is queued rather than dropped (a dropped SYN is retried only after a second).
#include <curl/curl.h>

#include <unistd.h>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>  // before Asio, whose headers use std::exchange without it
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "agent/local_agent.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

tcp::acceptor listen_on_loopback(asio::io_context& io) {
  tcp::acceptor acceptor(io);
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  acceptor.open(endpoint.protocol());
  acceptor.bind(endpoint);
  acceptor.listen(asio::socket_base::max_listen_connections);
  return acceptor;
}

// The target: GET /hello answers "hello", kept alive, on an event loop per core.
class TargetSession : public std::enable_shared_from_this<TargetSession> {
 public:
  explicit TargetSession(tcp::socket socket) : m_stream(std::move(socket)) {}
  void read() {
    m_request = {};
    http::async_read(m_stream, m_buffer, m_request, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (!error) self->answer();
    });
  }

 private:
  void answer() {
    m_response = {};
    m_response.version(m_request.version());
    m_response.keep_alive(m_request.keep_alive());
    const bool found = m_request.method() == http::verb::get && m_request.target() == "/hello";
    m_response.result(found ? http::status::ok : http::status::not_found);
    m_response.set(http::field::content_type, "text/plain");
    m_response.body() = found ? "hello" : "";
    m_response.prepare_payload();
    http::async_write(m_stream, m_response, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (!error && self->m_response.keep_alive()) self->read();
    });
  }

  beast::tcp_stream m_stream;
  beast::flat_buffer m_buffer;
  http::request<http::string_body> m_request;
  http::response<http::string_body> m_response;
};

void accept_targets(tcp::acceptor& acceptor) {
  acceptor.async_accept([&acceptor](beast::error_code error, tcp::socket socket) {
    if (!error) {
      socket.set_option(tcp::no_delay(true));
      std::make_shared<TargetSession>(std::move(socket))->read();
    }
    accept_targets(acceptor);
  });
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

// The floor: a thread per kept-alive connection, and for each request on it one fresh easy
// handle that GETs `url` (a new connection, as the agent's sender makes) and answers its body.
void serve_floor_connection(tcp::socket socket, const std::string& url) {
  try {
    socket.set_option(tcp::no_delay(true));
    beast::flat_buffer buffer;
    for (;;) {
      http::request<http::string_body> request;
      http::read(socket, buffer, request);
      std::string body;
      CURL* curl = curl_easy_init();
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
      const CURLcode code = curl_easy_perform(curl);
      curl_easy_cleanup(curl);
      http::response<http::string_body> response(code == CURLE_OK ? http::status::ok : http::status::bad_gateway,
                                                 request.version());
      response.set(http::field::content_type, "text/plain");
      response.keep_alive(request.keep_alive());
      response.body() = std::move(body);
      response.prepare_payload();
      http::write(socket, response);
      if (!response.keep_alive()) return;
    }
  } catch (...) {
    // The client went away.
  }
}

}  // namespace

int main() {
  curl_global_init(CURL_GLOBAL_ALL);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  asio::io_context target_io(static_cast<int>(cores));
  tcp::acceptor targets = listen_on_loopback(target_io);
  const unsigned short target_port = targets.local_endpoint().port();
  accept_targets(targets);
  for (unsigned i = 0; i < cores; ++i) std::thread([&target_io] { target_io.run(); }).detach();

  asio::io_context floor_io;
  tcp::acceptor floors = listen_on_loopback(floor_io);
  const unsigned short floor_port = floors.local_endpoint().port();
  const std::string hello = "http://127.0.0.1:" + std::to_string(target_port) + "/hello";
  std::thread([&floors, &floor_io, hello] {
    for (;;) {
      tcp::socket socket(floor_io);
      beast::error_code error;
      floors.accept(socket, error);
      if (!error) std::thread(serve_floor_connection, std::move(socket), hello).detach();
    }
  }).detach();

  velmora::agent::StartRecord record;
  const std::uint16_t agent_port =
      velmora::agent::start_agent("127.0.0.1", 0, record, velmora::agent::program_serving());
  if (agent_port == 0) {
    std::fprintf(stderr, "could not listen: %s\n", record.read() && *record.read() ? (*record.read())->c_str() : "");
    return 1;
  }
  std::printf("agent %u target %u floor %u\n", agent_port, target_port, floor_port);
  std::fflush(stdout);
  for (;;) ::pause();
}
