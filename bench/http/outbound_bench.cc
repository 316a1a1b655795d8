// The backend's outbound client beside plain libcurl, on a loopback server this program
// starts (the tests' loopback setting stands in for a public target).
//
//   http_outbound_bench [--check] [requests=500] [large_rounds=20] [rounds=5]
//
// Small: `requests` sequential GETs of a 13-byte reply, to the address literal (the check
// and the pinned socket) and to "localhost" (the client's own name resolution too). Large:
// `large_rounds` GETs of a 10 MiB text body. The floor is plain libcurl with a fresh easy
// handle per request to the same target, which is what every outbound request costs
// (no connection outlives a call). Goal: 1.3x of the floor or less for the small GET. With
// --check it starts the server, sends once on every road and stops there.
#include <cstdio>
#include <string>

#include "base/limits.h"
#include "bench_options.h"
#include "bench_roads.h"
#include "outbound/client.h"

namespace {

using velmora::bench::fresh_handle_get;
using velmora::bench::median_times;

bool outbound_get(const std::string& url) {
  velmora::backend::outbound::TargetPolicy policy;
  policy.allow_loopback = true;
  velmora::backend::outbound::Request r;
  r.url = url;
  auto o = velmora::backend::outbound::send(r, policy);
  return o && o->http.status == 200 && o->http.size > 0;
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
  velmora::testing::RawServer server(velmora::bench::fixed_answers());
  const std::string literal = server.url("/small");
  const std::string named = "http://localhost:" + std::to_string(server.port()) + "/small";
  if (!outbound_get(literal) || !outbound_get(named) || !fresh_handle_get(literal)) {
    std::fprintf(stderr, "http_outbound_bench: the loopback server did not answer every road\n");
    return 1;
  }
  if (options->check) {
    velmora::bench::report_set_up(*options);
    return 0;
  }

  std::printf("%d sequential GETs of a 13-byte reply, median of %d rounds:\n", requests, rounds);
  auto t = median_times(rounds, requests,
                        {[&] { return outbound_get(literal); }, [&] { return outbound_get(named); },
                         [&] { return fresh_handle_get(literal); }, [&] { return fresh_handle_get(named); }});
  std::printf("  outbound, 127.0.0.1        %8.1f us/request\n", t[0] / requests * 1e6);
  std::printf("  outbound, localhost        %8.1f us/request\n", t[1] / requests * 1e6);
  std::printf("  curl fresh, 127.0.0.1      %8.1f us/request\n", t[2] / requests * 1e6);
  std::printf("  curl fresh, localhost      %8.1f us/request\n", t[3] / requests * 1e6);
  std::printf("  outbound / curl, 127.0.0.1 = %.2fx (goal <= 1.30x)\n", t[0] / t[2]);
  std::printf("  outbound / curl, localhost = %.2fx (goal <= 1.30x)\n", t[1] / t[3]);

  const std::string big = server.url("/text");
  const double mib = static_cast<double>(velmora::kMaxCapturedBody) / (1024 * 1024) * large_rounds;
  std::printf("%d GETs of a 10 MiB text body, median of %d rounds:\n", large_rounds, rounds);
  auto l =
      median_times(rounds, large_rounds, {[&] { return outbound_get(big); }, [&] { return fresh_handle_get(big); }});
  std::printf("  outbound                   %8.0f MiB/s\n", mib / l[0]);
  std::printf("  curl fresh                 %8.0f MiB/s\n", mib / l[1]);
  curl_global_cleanup();
  const bool met = t[0] / t[2] <= 1.3 && t[1] / t[3] <= 1.3;
  return met ? 0 : 2;
}
