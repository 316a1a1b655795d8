// send_request beside plain libcurl, on a loopback server this program starts.
//
//   http_sender_bench [requests=500] [large_rounds=20] [rounds=5]
//
// Small: `requests` sequential GETs of a 13-byte reply. Large: `large_rounds` GETs of a
// 10 MiB body, once as text/plain and once as application/octet-stream (delivered as
// base64). The floor is plain libcurl with a fresh easy handle per request (what a
// send_request call must do too); a reused handle is shown for comparison.
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/limits.h"
#include "bench_roads.h"
#include "http/sender.h"

namespace {

using velmora::bench::curl_get;
using velmora::bench::fixed_answers;
using velmora::bench::fresh_handle_get;
using velmora::bench::median_times;

bool sender_get(const std::string& url) {
  velmora::HttpRequest r;
  r.method = "GET";
  r.url = url;
  auto res = velmora::send_request(std::move(r));
  return res.ok() && res->size > 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int requests = argc > 1 ? std::atoi(argv[1]) : 500;
  const int large_rounds = argc > 2 ? std::atoi(argv[2]) : 20;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  velmora::bench::clear_proxy_variables();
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
