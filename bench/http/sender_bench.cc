// send_request beside plain libcurl, on a loopback server this program starts.
//
//   http_sender_bench [--check] [requests=500] [large_rounds=20] [rounds=5]
//
// Small: `requests` sequential GETs of a 13-byte reply. Large: `large_rounds` GETs of a
// 10 MiB body, once as text/plain and once as application/octet-stream (delivered as
// base64). The floor is plain libcurl with a fresh easy handle per request (what a
// send_request call must do too); a reused handle is shown for comparison. With --check it
// starts the server, sends once on every road and stops there.
#include <curl/curl.h>

#include <cstdio>
#include <string>

#include "base/curl_handles.h"
#include "base/limits.h"
#include "bench_options.h"
#include "bench_roads.h"
#include "sender/sender.h"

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
  constexpr velmora::bench::BenchSetting kSettings[] = {{"requests", 500}, {"large_rounds", 20}, {"rounds", 5}};
  const auto options = velmora::bench::read_bench_options(argc, argv, kSettings);
  if (!options) return 1;
  const int requests = options->values[0];
  const int large_rounds = options->values[1];
  const int rounds = options->values[2];
  velmora::bench::clear_proxy_variables();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  velmora::testing::RawServer server(fixed_answers());
  const std::string small = server.url("/small");
  // Closed before the server goes: its connection threads end with their kept-alive connections.
  velmora::CurlEasy reused(curl_easy_init());

  // Warm up every road once.
  if (!sender_get(small) || !fresh_handle_get(small) || !curl_get(reused.get(), small)) {
    std::fprintf(stderr, "http_sender_bench: the loopback server did not answer every road\n");
    return 1;
  }
  if (options->check) {
    velmora::bench::report_set_up(*options);
    return 0;
  }

  std::printf("%d sequential GETs of a 13-byte reply, median of %d rounds:\n", requests, rounds);
  auto small_times = median_times(rounds, requests,
                                  {[&] { return sender_get(small); }, [&] { return fresh_handle_get(small); },
                                   [&] { return curl_get(reused.get(), small); }});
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
                           [&] { return curl_get(reused.get(), big); }});
    std::printf("  send_request          %8.0f MiB/s\n", mib / t[0]);
    std::printf("  curl, fresh handle    %8.0f MiB/s\n", mib / t[1]);
    std::printf("  curl, reused handle   %8.0f MiB/s\n", mib / t[2]);
    std::printf("  send_request throughput / fresh handle = %.0f%% (goal >= 80%%)\n", 100.0 * t[1] / t[0]);
  }
  reused.reset();
  curl_global_cleanup();
  return 0;
}
