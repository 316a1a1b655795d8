/*
 * Starts the backend binary as a child process, calls it over HTTP, and reads its outbox folder
 * and SQLite file straight from disk. The constructor has to succeed before any request, because
 * it reads the ports from the line the child prints at startup and the request methods connect to
 * the first of them. The account helpers build on those requests: they register, take the link out
 * of the mailed text, and post its parts back to verify or accept. The destructor stops the child
 * and then deletes the folder that all of this shares.
 */
#include "support/backend_process.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "support/raw_client.h"
#include "support/temp_folder.h"

namespace velmora::backend::testing {

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

Reply to_reply(const httplib::Result& result) {
  Reply reply;
  // Without an HTTP response the reply keeps status 0 and a null body, so a test comparing the
  // status fails instead of dereferencing an empty result.
  if (!result) return reply;
  reply.status = result->status;
  reply.raw = result->body;
  reply.body = nlohmann::json::parse(result->body, nullptr, false);
  if (reply.body.is_discarded()) reply.body = nullptr;
  for (const auto& [name, value] : result->headers) {
    std::string lower = name;
    // The cast to unsigned char matters because tolower is undefined for negative char values.
    // Headers that repeat, or differ only in case, collapse into one entry holding the last value.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    reply.headers[lower] = value;
  }
  return reply;
}

httplib::Headers to_headers(const std::map<std::string, std::string>& headers) {
  httplib::Headers out;
  for (const auto& [name, value] : headers) out.emplace(name, value);
  return out;
}

std::string percent_decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after the percent sign; a shorter tail is copied as it is. In
    // "a%2Fb" the match at index 1 reads "2F", appends a slash and moves i to 3, so the loop
    // continues at "b".
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

}  // namespace

BackendProcess::BackendProcess(std::vector<std::string> extra_flags, std::optional<std::uint64_t> descriptor_limit) {
  // The data folder sits one level inside the temporary folder, which is why the destructor
  // removes the parent path.
  m_data_dir = (make_temp_folder("velmora-backend-test") / "data").string();

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  // Port 0 lets the system pick a free port for each listener, so servers running at the same time
  // do not collide.
  std::vector<std::string> args = {VELMORA_BACKEND_PATH, "--port", "0",          "--broadcast-port", "0",
                                   "--mock-port",        "0",      "--data-dir", m_data_dir};
  args.insert(args.end(), extra_flags.begin(), extra_flags.end());
  m_pid = fork();
  if (m_pid == 0) {
    // The server ends with the test even when the test is killed (a ctest time-out).
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The limit is set between fork and exec: it carries over into the server but leaves the test
    // process with its own limit.
    if (descriptor_limit) {
      rlimit files{*descriptor_limit, *descriptor_limit};
      setrlimit(RLIMIT_NOFILE, &files);
    }
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. Leaving at once keeps the child from running on as a second
    // copy of the test, and closes the pipe so the parent reads end of file.
    _exit(127);
  }
  // The parent must drop its write end before reading, or fgets would wait forever on a child that
  // died without printing.
  close(out[1]);
  FILE* stream = fdopen(out[0], "r");
  char line[512] = {0};
  bool got = fgets(line, sizeof line, stream) != nullptr;
  fclose(stream);
  std::smatch match;
  std::string text = got ? line : "";
  // The whole line has to match, with the ports captured in the order HTTP, broadcast, mocks. On a
  // mismatch the ports stay 0, but m_pid is already set, so the destructor still ends the child.
  if (!std::regex_search(text, match,
                         std::regex(R"(^listening on http://127\.0\.0\.1:(\d+) broadcast ws://127\.0\.0\.1:(\d+))"
                                    R"( mocks http://127\.0\.0\.1:(\d+)\n$)"))) {
    ADD_FAILURE() << "the backend did not start; it printed: \"" << text << "\"";
    return;
  }
  m_port = static_cast<std::uint16_t>(std::stoi(match[1]));
  m_broadcast_port = static_cast<std::uint16_t>(std::stoi(match[2]));
  m_mock_port = static_cast<std::uint16_t>(std::stoi(match[3]));
}

BackendProcess::~BackendProcess() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    int status = 0;
    // Polls up to 100 times, 20 ms apart, giving the server about two seconds to shut down after
    // SIGTERM.
    for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // If the loop already reaped the child, this call returns -1 rather than 0, so SIGKILL goes
    // only to a child that is still running.
    if (waitpid(m_pid, &status, WNOHANG) == 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &status, 0);
    }
  }
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(m_data_dir).parent_path(), ec);
}

Reply BackendProcess::post(const std::string& action, const nlohmann::json& body, const std::string& token,
                           const std::string& socket_id) const {
  std::map<std::string, std::string> headers = {{"Accept", "application/json"}};
  if (!token.empty()) headers["Authorization"] = "Bearer " + token;
  if (!socket_id.empty()) headers["X-Socket-ID"] = socket_id;
  // A brace-initialised empty body arrives here as null; the client sends "{}".
  return post_raw("/api/" + action, body.is_null() ? "{}" : body.dump(), "application/json", headers);
}

Reply BackendProcess::post_raw(const std::string& path, const std::string& body, const std::string& content_type,
                               const std::map<std::string, std::string>& headers) const {
  httplib::Client client("127.0.0.1", m_port);
  client.set_read_timeout(30, 0);
  return to_reply(client.Post(path.c_str(), to_headers(headers), body, content_type.c_str()));
}

Reply BackendProcess::get(const std::string& path, const std::map<std::string, std::string>& headers) const {
  httplib::Client client("127.0.0.1", m_port);
  return to_reply(client.Get(path.c_str(), to_headers(headers)));
}

Reply BackendProcess::options(const std::string& path, const std::map<std::string, std::string>& headers) const {
  httplib::Client client("127.0.0.1", m_port);
  return to_reply(client.Options(path.c_str(), to_headers(headers)));
}

Reply BackendProcess::post_from(const std::string& source, const std::string& action,
                                const nlohmann::json& body) const {
  RawClient client(m_port, source);
  const std::string text = body.dump();
  client.send("POST /api/" + action + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
              "Content-Length: " + std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
  auto raw = client.read_reply(std::chrono::seconds(30));
  // Reply is filled in member order: the parsed JSON becomes its body and the unparsed text its
  // raw.
  return {raw.status, raw.json, raw.body, raw.headers};
}

std::string BackendProcess::captcha_pass() const {
  auto reply = post_raw("/captcha/token", R"({"sitekey":"0xLOCALVELMORA0000000000"})", "application/json");
  EXPECT_EQ(reply.status, 200);
  // value() throws on anything but an object, so another kind of body yields an empty token after
  // the status check has recorded the failure.
  return reply.body.is_object() ? reply.body.value("token", "") : "";
}

std::vector<std::string> BackendProcess::mails(const std::string& to, const std::string& kind) const {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(m_data_dir + "/outbox")) {
    auto name = entry.path().filename().string();
    if (name.front() != '.' && name.find("-" + kind + ".txt") != std::string::npos) files.push_back(entry.path());
  }
  // Directory iteration has no set order; sorting by path makes the file names decide which mail
  // counts as newest.
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  for (const auto& file : files) {
    auto text = read_file(file);
    if (text.rfind("To: " + to + "\n", 0) == 0) out.push_back(text);
  }
  return out;
}

std::string BackendProcess::last_link(const std::string& to, const std::string& kind) const {
  auto all = mails(to, kind);
  if (all.empty()) {
    ADD_FAILURE() << "no " << kind << " mail to " << to;
    return "";
  }
  std::smatch match;
  if (!std::regex_search(all.back(), match, std::regex(R"(http://localhost:4200/\S+)"))) {
    ADD_FAILURE() << "no link in the mail: " << all.back();
    return "";
  }
  return match[0];
}

void BackendProcess::register_user(const std::string& name, const std::string& email,
                                   const std::string& password) const {
  auto reply = post("auth_register", {{"name", name},
                                      {"email", email},
                                      {"password", password},
                                      {"password_confirmation", password},
                                      {"website", ""},
                                      {"turnstile_token", captcha_pass()}});
  // ASSERT_EQ leaves only this function, so make_user carries on after a refused registration and
  // reports its later steps too.
  ASSERT_EQ(reply.status, 200) << reply.raw;
}

TestUser BackendProcess::make_user(const std::string& name, const std::string& email,
                                   const std::string& password) const {
  TestUser user{0, name, email, password, ""};
  register_user(name, email, password);
  auto q = query_of(last_link(email, "verify-email"));
  auto verified =
      post("auth_verify_email",
           {{"id", q["id"]}, {"hash", q["hash"]}, {"expires", q["expires"]}, {"signature", q["signature"]}});
  EXPECT_EQ(verified.status, 200) << verified.raw;
  auto login = post("auth_login", {{"email", email}, {"password", password}});
  EXPECT_EQ(login.status, 200) << login.raw;
  // After a refused login the user is returned with id 0 and an empty token.
  if (login.status == 200) {
    user.token = login.body["data"]["token"];
    user.id = login.body["data"]["user"]["id"];
  }
  return user;
}

std::optional<std::string> BackendProcess::sql(const std::string& statement) const {
  sqlite3* db = nullptr;
  sqlite3_open(database_path().c_str(), &db);
  // The running server uses the same database file, so a locked database is retried for up to five
  // seconds before the statement fails.
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* stmt = nullptr;
  std::optional<std::string> result;
  // Only the first statement in the string is compiled and run.
  if (sqlite3_prepare_v2(db, statement.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
    int rc = sqlite3_step(stmt);
    // The text is copied before the next step invalidates SQLite's pointer. A NULL column gives
    // nullopt, just as no row does.
    if (rc == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
    EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db);
  } else {
    ADD_FAILURE() << "bad test SQL: " << sqlite3_errmsg(db);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return result;
}

std::map<std::string, std::string> query_of(const std::string& url) {
  std::map<std::string, std::string> out;
  auto q = url.find('?');
  if (q == std::string::npos) return out;
  std::stringstream rest(url.substr(q + 1));
  std::string pair;
  while (std::getline(rest, pair, '&')) {
    auto eq = pair.find('=');
    if (eq == std::string::npos) continue;
    // Decoding happens after the split, so an escaped separator stays inside its value:
    // "?a=1%262&b=x" gives a = "1&2" and b = "x". A repeated name keeps its last value.
    out[percent_decode(pair.substr(0, eq))] = percent_decode(pair.substr(eq + 1));
  }
  return out;
}

std::int64_t make_team(const BackendProcess& server, const TestUser& owner, const std::string& name) {
  auto reply = server.post("workspace_store", {{"name", name}, {"description", ""}}, owner.token);
  EXPECT_EQ(reply.status, 200) << reply.raw;
  return reply.status == 200 ? reply.body["data"]["id"].get<std::int64_t>() : 0;
}

void add_member(const BackendProcess& server, const TestUser& owner, std::int64_t workspace_id, const TestUser& member,
                const std::string& role) {
  auto sent = server.post("workspace_invite_store",
                          {{"workspace_id", workspace_id}, {"emails", member.email}, {"role", role}}, owner.token);
  ASSERT_EQ(sent.status, 200) << sent.raw;
  auto link = server.last_link(member.email, "invite");
  // The invite token is whatever follows the link's last slash. With no link, rfind gives npos,
  // adding 1 wraps to 0, and the token is empty.
  auto token = link.substr(link.rfind('/') + 1);
  auto accepted = server.post("workspace_invite_accept", {{"token", token}}, member.token);
  ASSERT_EQ(accepted.status, 200) << accepted.raw;
}

}  // namespace velmora::backend::testing
