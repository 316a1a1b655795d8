// The backend's send actions through the real server, beside plain libcurl with a fresh
// handle to the same loopback target (the tests' loopback setting stands in for a public
// target).
//
//   http_send_action_bench [--check] [requests=300] [rounds=5]
//
// Roads: request_send of a saved request that inherits a bearer token from its collection
// and takes its address from the environment (session, membership, item and environment
// checks, substitution, the outbound call, a history row and the day's count in one
// transaction); the backend's share of a local send, request_prepare then
// request_history_store; and the floor, one plain GET with a fresh easy handle. The API
// calls share one keep-alive connection, as the client's do. Goal: request_send within
// 1.3x of the floor. With --check it starts the server, makes the user, workspace and request,
// sends once on every road and stops there.
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "bench_options.h"
#include "bench_roads.h"
#include "support/backend_process.h"

namespace {

using nlohmann::json;
using velmora::backend::testing::BackendProcess;

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

class Api {
 public:
  Api(const BackendProcess& server, std::string token)
      : m_base("http://127.0.0.1:" + std::to_string(server.port()) + "/api/"),
        m_auth("Authorization: Bearer " + std::move(token)) {
    m_headers = curl_slist_append(m_headers, "Content-Type: application/json");
    m_headers = curl_slist_append(m_headers, m_auth.c_str());
  }
  ~Api() {
    curl_slist_free_all(m_headers);
    curl_easy_cleanup(m_handle);
  }

  json post(const std::string& action, const json& body) {
    std::string text = body.dump();
    std::string reply;
    curl_easy_setopt(m_handle, CURLOPT_URL, (m_base + action).c_str());
    curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, m_headers);
    curl_easy_setopt(m_handle, CURLOPT_POSTFIELDS, text.c_str());
    curl_easy_setopt(m_handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(text.size()));
    curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    if (curl_easy_perform(m_handle) != CURLE_OK) return nullptr;
    json parsed = json::parse(reply, nullptr, false);
    return parsed.is_discarded() ? json() : parsed;
  }

 private:
  std::string m_base;
  std::string m_auth;
  curl_slist* m_headers = nullptr;
  CURL* m_handle = curl_easy_init();
};

}  // namespace

int main(int argc, char** argv) {
  constexpr velmora::bench::BenchSetting kSettings[] = {{"requests", 300}, {"rounds", 5}};
  const auto options = velmora::bench::read_bench_options(argc, argv, kSettings);
  if (!options) return 1;
  const int requests = options->values[0];
  const int rounds = options->values[1];
  velmora::bench::clear_proxy_variables();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  velmora::testing::RawServer target(velmora::bench::fixed_answers());
  BackendProcess server({"--allow-loopback-targets"});
  const auto user = server.make_user("Bench", "bench@example.com");
  const std::int64_t team = velmora::backend::testing::make_team(server, user, "Bench");
  Api api(server, user.token);

  const json env =
      api.post("environment_store",
               {{"workspace_id", team},
                {"name", "Bench"},
                {"variables",
                 json::array({{{"key", "base"}, {"value", target.url("")}, {"type", "default"}, {"enabled", true}},
                              {{"key", "token"}, {"value", "bench-token"}, {"type", "secret"}, {"enabled", true}}})}});
  const json collection = api.post("collection_store", {{"workspace_id", team}, {"name", "Bench"}});
  api.post("collection_store", {{"id", collection["data"]["id"]},
                                {"name", "Bench"},
                                {"auth", {{"type", "bearer"}, {"bearer", {{"token", "{{token}}"}}}}},
                                {"force", true}});
  const json request = {{"method", "GET"},          {"url", "{{base}}/small"},       {"params", json::array()},
                        {"headers", json::array()}, {"auth", {{"type", "inherit"}}}, {"body", {{"mode", "none"}}}};
  const json item = api.post("collection_item_store", {{"collection_id", collection["data"]["id"]},
                                                       {"parent_id", nullptr},
                                                       {"type", "request"},
                                                       {"name", "Small"},
                                                       {"request", request}});
  const json call = {{"workspace_id", team},
                     {"item_id", item["data"]["id"]},
                     {"request", request},
                     {"variables", json::object()},
                     {"environment_id", env["data"]["id"]}};
  const json report_response = {{"status", 200},
                                {"status_text", "OK"},
                                {"headers", json::array()},
                                {"body", "hello, world!"},
                                {"is_text", true},
                                {"size", 13},
                                {"time_ms", 1},
                                {"final_url", target.url("/small")},
                                {"content_type", "text/plain"}};

  auto cloud_send = [&] {
    json reply = api.post("request_send", call);
    return reply["data"]["response"]["status"] == 200;
  };
  auto local_share = [&] {
    json prepared = api.post("request_prepare", call);
    if (!prepared["data"].is_object()) return false;
    json report = call;
    report["via"] = "desktop";
    report["send_values"] = prepared["data"]["send_values"];
    report["response"] = report_response;
    report["error"] = nullptr;
    return api.post("request_history_store", report)["data"]["history_id"].get<std::int64_t>() > 0;
  };
  const std::string floor_url = target.url("/small");
  auto floor = [&] { return velmora::bench::fresh_handle_get(floor_url); };
  if (!cloud_send() || !local_share() || !floor()) {
    std::fprintf(stderr, "http_send_action_bench: the set-up did not answer as expected\n");
    return 1;
  }
  if (options->check) {
    velmora::bench::report_set_up(*options);
    return 0;
  }

  std::printf("%d sequential calls per road, median of %d rounds:\n", requests, rounds);
  auto t = velmora::bench::median_times(rounds, requests, {cloud_send, local_share, floor});
  std::printf("  request_send                          %8.1f us/request\n", t[0] / requests * 1e6);
  std::printf("  request_prepare + request_history_store %6.1f us/send\n", t[1] / requests * 1e6);
  std::printf("  curl fresh handle to the target       %8.1f us/request\n", t[2] / requests * 1e6);
  std::printf("  request_send / curl = %.2fx (goal <= 1.30x)\n", t[0] / t[2]);
  curl_global_cleanup();
  return t[0] / t[2] <= 1.3 ? 0 : 2;
}
