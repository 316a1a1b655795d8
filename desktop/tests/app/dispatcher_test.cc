// command_dispatcher over the real sender, agent record and updater, with a loopback server.
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "app/command_dispatcher.h"
#include "app/updater_plugin.h"
#include "support/test_server.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using platform::AppHandle;
using platform::Invocation;
using platform::Reply;

// What one reply delivered, kept whole so that a test can look at the raw payload as well as the
// joined record.
struct Answer {
  Reply::Outcome outcome;
  std::string payload;
  std::optional<platform::LongText> beside;

  // The value the page receives: the JSON with the text beside it put in its member's place.
  nlohmann::json value() const {
    // With payload {"body":null} and a text "hello" beside it for member body, the result is
    // {"body":"hello"}. The parse throws on text that is not JSON, so call this only on a resolved
    // answer: refusals carry plain sentences.
    nlohmann::json value = nlohmann::json::parse(payload);
    if (beside) value[beside->member] = beside->text;
    return value;
  }
};

// One call with a reply that lands in a future.
struct Call {
  // Shared because the reply callback keeps its own reference: a reply that comes after the Call
  // is gone still finds a live promise. The three members are initialised in this order, and the
  // later two both need the promise.
  std::shared_ptr<std::promise<Answer>> promise = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answer = promise->get_future();
  Invocation invocation;

  Call(std::string command, nlohmann::json args, const AppHandle& app)
      : invocation{
            std::move(command), std::move(args), app,
            Reply([p = promise](Reply::Outcome outcome, std::string payload, std::optional<platform::LongText> beside) {
              // set_value throws if it is called twice, so an invocation must be answered at most
              // once.
              p->set_value({outcome, std::move(payload), std::move(beside)});
            })} {}

  // Bounded at 20 s so that a lost reply fails the test instead of hanging it. Use it once per
  // Call, because get() leaves the future without a state.
  Answer wait() {
    if (answer.wait_for(20s) != std::future_status::ready) return {Reply::Outcome::Reject, "<no answer>"};
    return answer.get();
  }
};

// m_app is built from m_context and m_plugins, so it has to stay declared after both. Tests fill
// in the context and the plugin map themselves when a command needs them.
class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    httplib::Server& routes = m_server.routes();
    routes.Get("/hello",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    routes.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      // Long enough to stand well apart from the 200 ms limit and from a quick loopback answer in
      // the test that runs two sends side by side.
      std::this_thread::sleep_for(1500ms);
      res.set_content("slow", "text/plain");
    });
    m_server.start();
  }
  std::string url(const char* path) const { return m_server.url(path); }

  AppContext m_context;
  std::map<std::string, std::shared_ptr<const void>> m_plugins;
  AppHandle m_app{m_context, m_plugins};
  testing::TestServer m_server{testing::TestServer::Scheme::Http};
};

TEST_F(Dispatcher, LeavesNamesOutsideTheTableUntaken) {
  // Near misses: wrong case, a letter short, a trailing space, a hyphen for the underscore, and
  // the empty name. Matching must therefore be exact.
  for (const char* name : {"SEND_HTTP", "Send_http", "send_htt", "send_http ", "agent_statu", "Agent_status",
                           "update-check", "", "window.title"}) {
    SCOPED_TRACE(name);
    Call call(name, nlohmann::json::object(), m_app);
    EXPECT_FALSE(command_dispatcher(call.invocation));
    // A command that is not taken must also leave its reply alone; a zero wait reports timeout
    // while the promise is unset.
    EXPECT_EQ(call.answer.wait_for(0ms), std::future_status::timeout);
  }
}

TEST_F(Dispatcher, AnswersAgentStatusAtOnce) {
  Call call("agent_status", nlohmann::json::object(), m_app);
  ASSERT_TRUE(command_dispatcher(call.invocation));
  // A zero wait passes only if the reply was already made when the dispatcher returned.
  ASSERT_EQ(call.answer.wait_for(0ms), std::future_status::ready);
  const Answer answer = call.answer.get();
  EXPECT_EQ(answer.outcome, Reply::Outcome::Resolve);
  // Compared as text because the order of the members counts too; parsed objects would compare
  // equal in any order.
  EXPECT_EQ(answer.payload, R"({"running":true,"port":47123,"error":null})");
}

TEST_F(Dispatcher, SendHttpSendsTheRecordUnderReq) {
  // The extra member "other" beside req must not disturb the command.
  Call call("send_http",
            {{"req", {{"method", "GET"}, {"url", url("/hello")}, {"body", {{"mode", "none"}}}}}, {"other", 1}}, m_app);
  ASSERT_TRUE(command_dispatcher(call.invocation));
  const Answer answer = call.wait();
  ASSERT_EQ(answer.outcome, Reply::Outcome::Resolve) << answer.payload;
  const nlohmann::json response = answer.value();
  EXPECT_EQ(response["status"], 200);
  EXPECT_EQ(response["body"], "hello");
  EXPECT_EQ(response["final_url"], url("/hello"));
  // Checked on the raw text, since nlohmann::json sorts an object's members by name and the parsed
  // record no longer shows which came first.
  EXPECT_TRUE(answer.payload.starts_with(R"({"status":200,"status_text":)")) << answer.payload;
  // The body travels beside the record, which keeps null in its place.
  EXPECT_EQ(nlohmann::json::parse(answer.payload)["body"], nullptr);
  ASSERT_TRUE(answer.beside.has_value());
  EXPECT_EQ(answer.beside->member, "body");
  EXPECT_EQ(answer.beside->text, "hello");
}

TEST_F(Dispatcher, SendHttpCarriesABinaryBodyBesideAsBase64) {
  m_server.routes().Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
    // The length is given because the first byte is zero and a plain C string would end there.
    res.set_content(std::string("\0\xFF\x01", 3), "application/octet-stream");
  });
  Call call("send_http", {{"req", {{"method", "GET"}, {"url", url("/bytes")}, {"body", {{"mode", "none"}}}}}}, m_app);
  ASSERT_TRUE(command_dispatcher(call.invocation));
  const Answer answer = call.wait();
  ASSERT_EQ(answer.outcome, Reply::Outcome::Resolve) << answer.payload;
  const nlohmann::json record = nlohmann::json::parse(answer.payload);
  EXPECT_EQ(record["body"], nullptr);
  EXPECT_EQ(record["body_base64"], nullptr);
  EXPECT_EQ(record["is_text"], false);
  ASSERT_TRUE(answer.beside.has_value());
  EXPECT_EQ(answer.beside->member, "body_base64");
  // Bytes 00 FF 01 split into the six-bit groups 0, 15, 60 and 1, which base64 writes as A, P, 8
  // and B.
  EXPECT_EQ(answer.beside->text, "AP8B");
}

TEST_F(Dispatcher, SendHttpRefusalsAreTextsAndNothingIsSent) {
  // Counted in the route itself, so it shows whether a refused request still reached the server.
  int hits = 0;
  m_server.routes().Get("/count", [&hits](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("x", "text/plain");
  });
  struct Case {
    const char* name;
    nlohmann::json args;
    const char* want;
  };
  // The first three cases share one text: an absent key, a misspelt key and arguments that are not
  // an object all count as a missing req. The last case has a well-formed record and is refused
  // for its method, which contains a space.
  const Case cases[] = {
      {"no req", nlohmann::json::object(),
       "invalid args `req` for command `send_http`: command send_http missing required key req"},
      {"req misspelt",
       {{"request", {{"method", "GET"}, {"url", url("/count")}}}},
       "invalid args `req` for command `send_http`: command send_http missing required key req"},
      {"args not an object", nlohmann::json::array(),
       "invalid args `req` for command `send_http`: command send_http missing required key req"},
      {"req of the wrong type",
       {{"req", 5}},
       "invalid args `req` for command `send_http`: invalid type: integer `5`, expected struct HttpRequest"},
      {"bad method",
       {{"req", {{"method", "GE T"}, {"url", url("/count")}, {"body", {{"mode", "none"}}}}}},
       "Unknown HTTP method."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Call call("send_http", c.args, m_app);
    // True even for a refusal: the return value says that the name was taken, and the error
    // travels through the reply.
    ASSERT_TRUE(command_dispatcher(call.invocation));
    const Answer answer = call.wait();
    EXPECT_EQ(answer.outcome, Reply::Outcome::Reject);
    EXPECT_EQ(answer.payload, c.want);
  }
  EXPECT_EQ(hits, 0);
}

// The slow send is dispatched first, so a dispatcher or sender that worked through one request at
// a time would hold up the fast one.
TEST_F(Dispatcher, ASlowSendNeverDelaysTheNextOne) {
  Call slow("send_http", {{"req", {{"method", "GET"}, {"url", url("/slow")}, {"body", {{"mode", "none"}}}}}}, m_app);
  Call fast("send_http", {{"req", {{"method", "GET"}, {"url", url("/hello")}, {"body", {{"mode", "none"}}}}}}, m_app);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(command_dispatcher(slow.invocation));
  ASSERT_TRUE(command_dispatcher(fast.invocation));
  // Both calls together must return within 200 ms, while the slow route alone sleeps for 1500 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms) << "the dispatcher waited for a task";

  const Answer fast_answer = fast.wait();
  // This must come straight after the fast answer: once the slow route's 1500 ms have passed, the
  // check would fail for a reason of its own.
  EXPECT_EQ(slow.answer.wait_for(0ms), std::future_status::timeout) << "the fast send waited for the slow one";
  // agent_status must be answered within the call even while a send is still running.
  Call status("agent_status", nlohmann::json::object(), m_app);
  ASSERT_TRUE(command_dispatcher(status.invocation));
  EXPECT_EQ(status.answer.wait_for(0ms), std::future_status::ready);
  const Answer slow_answer = slow.wait();
  ASSERT_EQ(fast_answer.outcome, Reply::Outcome::Resolve);
  ASSERT_EQ(slow_answer.outcome, Reply::Outcome::Resolve);
  EXPECT_EQ(fast_answer.value()["body"], "hello");
  EXPECT_EQ(slow_answer.value()["body"], "slow");
}

TEST_F(Dispatcher, UpdateCommandsUseThePluginsConfigAndAnswerWithTheUpdatersText) {
  // m_plugins is still empty here, so the command finds no updater state and has to say so.
  Call without("update_check", nlohmann::json::object(), m_app);
  ASSERT_TRUE(command_dispatcher(without.invocation));
  const Answer missing = without.wait();
  EXPECT_EQ(missing.outcome, Reply::Outcome::Reject);
  EXPECT_EQ(missing.payload, "The updater is not available.");

  // An endpoint on a loopback port nobody listens on: the check fails with the updater's text.
  m_context.config.updater.endpoints = {"https://127.0.0.1:" + std::to_string(testing::free_port()) +
                                        "/downloads/latest.json"};
  // The fixture's context starts without updater settings, so the test fills them in by hand and
  // borrows the key from the generated context.
  m_context.config.updater.pubkey = generated_context(embedded_files()).config.updater.pubkey;
  m_context.config.updater.install_mode = "passive";
  m_context.package.name = "Velmora";
  m_context.package.version_text = "1.0.0";
  Result<std::shared_ptr<const void>> state = UpdaterPluginBuilder().build().initialize(m_context);
  ASSERT_TRUE(state.ok()) << state.error();
  // Stored under the plugin's own name; the first call of this test was refused while that entry
  // was absent.
  m_plugins[kUpdaterPluginName] = *state;
  for (const char* command : {"update_check", "update_install"}) {
    SCOPED_TRACE(command);
    Call call(command, nlohmann::json::object(), m_app);
    ASSERT_TRUE(command_dispatcher(call.invocation));
    const Answer answer = call.wait();
    EXPECT_EQ(answer.outcome, Reply::Outcome::Reject);
    // wait() also reports Reject when it times out, so the outcome alone would not tell a lost
    // reply from a refusal by the updater.
    EXPECT_NE(answer.payload, "<no answer>");
    EXPECT_FALSE(answer.payload.empty());
  }
}

TEST(UpdaterPlugin, RefusesAConfigurationTheUpdaterRefuses) {
  AppContext context = generated_context(embedded_files());
  Result<std::shared_ptr<const void>> ok = UpdaterPluginBuilder().build().initialize(context);
  ASSERT_TRUE(ok.ok()) << ok.error();
  // The state has no static type, so this cast must name the type the plugin stores. The pointer
  // stays valid only as long as ok holds the object.
  const auto* config = static_cast<const UpdaterConfig*>(ok->get());
  EXPECT_EQ(config->endpoints.size(), 1u);
  EXPECT_EQ(config->version, "1.0.0");
  EXPECT_EQ(config->name, "Velmora");
  EXPECT_EQ(config->install_mode, "passive");

  // Only the endpoint changes from the accepted configuration above, and it uses http instead of
  // https.
  context.config.updater.endpoints = {"http://velmora.app/downloads/latest.json"};
  EXPECT_FALSE(UpdaterPluginBuilder().build().initialize(context).ok());
}

}  // namespace
}  // namespace velmora
