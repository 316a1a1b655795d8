/*
 * Answers loopback requests with replies held in memory and times callables against each other.
 * The server handler picks a reply by path, while the client side does a blocking GET whose body
 * is gathered in a string and reduced to true or false. Those booleans drive the timing loop,
 * which ends the process on the first false, so a median never includes a failed call.
 */
#include "bench_roads.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/limits.h"

namespace velmora::bench {
namespace {

using Clock = std::chrono::steady_clock;

// libcurl takes a return value other than the number of bytes offered as a write error and aborts
// the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

}  // namespace

testing::RawServer::Handler fixed_answers() {
  std::string big(velmora::kMaxCapturedBody, 'a');
  // Overwrites bytes 0, 64, 128 and so on, so the body has short lines while its length stays the
  // same.
  for (std::size_t i = 0; i < big.size(); i += 64) big[i] = '\n';
  std::string small = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 13\r\n\r\nHello, world!";
  std::string text =
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big;
  std::string binary =
      "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(big.size()) +
      "\r\n\r\n" + big;
  return [small = std::move(small), text = std::move(text), binary = std::move(binary)](int fd,
                                                                                        velmora::testing::RawServer&) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    velmora::testing::WireRequest req;
    while (velmora::testing::read_request(fd, req)) {
      const std::string line = req.request_line();
      // Offset 4 skips "GET ", so "GET /text HTTP/1.1" matches at "/text". Only the prefix counts:
      // "/text2" gets the same body.
      velmora::testing::send_all(fd, line.compare(4, 5, "/text") == 0     ? text
                                     : line.compare(4, 7, "/binary") == 0 ? binary
                                                                          : small);
      req = {};
    }
  };
}

bool curl_get(CURL* h, const std::string& url) {
  std::string body;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  // The handle keeps this pointer after the string is gone, so each call must set it again before
  // performing.
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  return curl_easy_perform(h) == CURLE_OK && !body.empty();
}

bool fresh_handle_get(const std::string& url) {
  CURL* h = curl_easy_init();
  bool ok = curl_get(h, url);
  curl_easy_cleanup(h);
  return ok;
}

std::vector<double> median_times(int rounds, int calls, const std::vector<std::function<bool()>>& roads) {
  std::vector<std::vector<double>> times(roads.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < roads.size(); ++k) {
      // With three roads, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0.
      std::size_t road = (k + static_cast<std::size_t>(round)) % roads.size();
      auto start = Clock::now();
      for (int i = 0; i < calls; ++i) {
        if (!roads[road]()) {
          std::fprintf(stderr, "a request failed\n");
          std::exit(1);
        }
      }
      times[road].push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
  }
  std::vector<double> medians;
  for (auto& t : times) {
    std::sort(t.begin(), t.end());
    // Five rounds give the third smallest time, four the upper of the middle two. It needs at
    // least one round.
    medians.push_back(t[t.size() / 2]);
  }
  return medians;
}

// libcurl consults these variables when it transfers, so call this before the first request, and
// before other threads start, since unsetenv is not thread-safe.
void clear_proxy_variables() {
  for (const char* v : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
    ::unsetenv(v);
}

}  // namespace velmora::bench
