// send_request beside plain libcurl, on a loopback server this program starts.
//
//   http_sender_bench [requests=500] [large_rounds=20] [rounds=5]
//
// Small: `requests` sequential GETs of a 13-byte reply. Large: `large_rounds` GETs of a
// 10 MiB body, once as text/plain and once as application/octet-stream (delivered as
// base64). The floor is plain libcurl with a fresh easy handle per request (what a
// send_request call must do too); a reused handle is shown for comparison.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/limits.h"
#include "http/sender.h"
#include "support/loopback_servers.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fixed keep-alive answers by path on the tests' loopback server: /text and /binary carry the
// 10 MiB body, anything else the 13-byte one.
velmora::testing::RawServer::Handler fixed_answers() {
  std::string big(velmora::kMaxCapturedBody, 'a');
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
      velmora::testing::send_all(fd, line.compare(4, 5, "/text") == 0     ? text
                                     : line.compare(4, 7, "/binary") == 0 ? binary
                                                                          : small);
      req = {};
    }
  };
}

std::size_t collect(char* data, std::size_t size, std::size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

// One plain libcurl GET into a string on `h`.
bool curl_get(CURL* h, const std::string& url) {
  std::string body;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  return curl_easy_perform(h) == CURLE_OK && !body.empty();
}

bool fresh_handle_get(const std::string& url) {
  CURL* h = curl_easy_init();
  bool ok = curl_get(h, url);
  curl_easy_cleanup(h);
  return ok;
}

bool sender_get(const std::string& url) {
  velmora::HttpRequest r;
  r.method = "GET";
  r.url = url;
  auto res = velmora::send_request(std::move(r));
  return res.ok() && res->size > 0;
}

// Runs each road `calls` times per round, the roads taking turns (in a rotating order, so
// that a busy machine weighs on all of them alike), and returns each road's median
// seconds per round.
std::vector<double> median_times(int rounds, int calls, const std::vector<std::function<bool()>>& roads) {
  std::vector<std::vector<double>> times(roads.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < roads.size(); ++k) {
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
    medians.push_back(t[t.size() / 2]);
  }
  return medians;
}

}  // namespace

int main(int argc, char** argv) {
  const int requests = argc > 1 ? std::atoi(argv[1]) : 500;
  const int large_rounds = argc > 2 ? std::atoi(argv[2]) : 20;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  for (const char* v : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
    ::unsetenv(v);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  velmora::testing::RawServer server(fixed_answers());
  const std::string small = server.url("/small");
  CURL* reused = curl_easy_init();

  // Warm up every road once.
  sender_get(small);
  fresh_handle_get(small);
  curl_get(reused, small);

  std::printf("%d sequential GETs of a 13-byte reply, median of %d rounds:\n", requests, rounds);
  auto small_times = median_times(rounds, requests,
                                  {[&] { return sender_get(small); }, [&] { return fresh_handle_get(small); },
                                   [&] { return curl_get(reused, small); }});
  std::printf("  send_request          %8.1f us/request\n", small_times[0] / requests * 1e6);
  std::printf("  curl, fresh handle    %8.1f us/request\n", small_times[1] / requests * 1e6);
  std::printf("  curl, reused handle   %8.1f us/request\n", small_times[2] / requests * 1e6);
  std::printf("  send_request / fresh handle  = %.2fx (goal <= 1.20x)\n", small_times[0] / small_times[1]);
  std::printf("  send_request / reused handle = %.2fx\n", small_times[0] / small_times[2]);

  const double mib = static_cast<double>(velmora::kMaxCapturedBody) / (1024 * 1024) * large_rounds;
  for (const char* path : {"/text", "/binary"}) {
    const std::string big = server.url(path);
    std::printf("%d GETs of a 10 MiB body (%s), median of %d rounds:\n", large_rounds,
                path[1] == 't' ? "text/plain, kept as text" : "application/octet-stream, kept as base64", rounds);
    auto t = median_times(rounds, large_rounds,
                          {[&] { return sender_get(big); }, [&] { return fresh_handle_get(big); },
                           [&] { return curl_get(reused, big); }});
    std::printf("  send_request          %8.0f MiB/s\n", mib / t[0]);
    std::printf("  curl, fresh handle    %8.0f MiB/s\n", mib / t[1]);
    std::printf("  curl, reused handle   %8.0f MiB/s\n", mib / t[2]);
    std::printf("  send_request throughput / fresh handle = %.0f%% (goal >= 80%%)\n", 100.0 * t[1] / t[0]);
  }
  curl_easy_cleanup(reused);
  curl_global_cleanup();
  return 0;
}
