// What the HTTP benchmarks share: the loopback server's fixed answers, plain libcurl GETs
// (the floor every sender is measured against) and the rotating median of rounds.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <string>
#include <vector>

#include "support/loopback_servers.h"

namespace velmora::bench {

// Keep-alive answers by path: /text and /binary carry a 10 MiB body (text/plain and
// application/octet-stream), anything else a 13-byte text.
testing::RawServer::Handler fixed_answers();

// One plain libcurl GET into a string on `h`; false unless a body came back.
bool curl_get(CURL* h, const std::string& url);
// The same on a fresh easy handle, as a sender that builds a client per call must.
bool fresh_handle_get(const std::string& url);

// Runs each road `calls` times per round, the roads taking turns in a rotating order (so a
// busy machine weighs on all of them alike), and returns each road's median seconds per
// round. A failed call ends the program.
std::vector<double> median_times(int rounds, int calls, const std::vector<std::function<bool()>>& roads);

// Takes the proxy variables out of this process, so every road goes straight to loopback.
void clear_proxy_variables();

}  // namespace velmora::bench
