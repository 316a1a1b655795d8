// send_request end to end against servers on 127.0.0.1 that the tests start: cpp-httplib
// for ordinary replies, raw sockets for malformed, slow, cut-short, chunked and
// redirecting ones, and a TLS listener with a throw-away certificate (common/tests/support).
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/base64.h"
#include "base/limits.h"
#include "sender/ca_bundle.h"
#include "sender/sender.h"
#include "support/loopback_servers.h"
#include "support/test_server.h"

namespace velmora {
namespace {

using testing::RawServer;
using testing::WireRequest;

HttpRequest get(std::string url) {
  HttpRequest r;
  r.method = "GET";
  r.url = std::move(url);
  r.timeout_ms = 10000;
  return r;
}

const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Type: text/plain\r\n\r\nok";

std::string header_value(const HttpResponse& r, std::string_view key) {
  for (const auto& h : r.headers) {
    if (h.key == key) return h.value;
  }
  return "<absent>";
}

class Sender : public ::testing::Test {
 protected:
  testing::ProxyVariablesCleared m_no_proxies;
};

// An httplib server on 127.0.0.1 for the ordinary cases.
class HttplibServer {
 public:
  HttplibServer() {
    httplib::Server& routes = m_server.routes();
    routes.Get("/hello",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    routes.Get("/big", [](const httplib::Request& req, httplib::Response& res) {
      std::size_t n = std::stoul(req.get_param_value("n"));
      res.set_content(std::string(n, 'a'), "application/octet-stream");
    });
    routes.Post("/upload", [](const httplib::Request& req, httplib::Response& res) {
      std::string out = req.get_header_value("Content-Type") + "\n";
      for (const auto& [name, file] : req.files) {
        out += name + "|" + file.filename + "|" + file.content_type + "|" + file.content + "\n";
      }
      res.set_content(out, "text/plain");
    });
    routes.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("nothing here", "text/plain");
    });
    m_server.start();
  }
  std::string url(std::string_view path) const { return m_server.url(std::string(path)); }

 private:
  testing::TestServer m_server{testing::TestServer::Scheme::Http};
};

TEST_F(Sender, OrdinaryGet) {
  HttplibServer server;
  auto r = send_request(get(server.url("/hello")));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->status_text, "OK");
  EXPECT_EQ(r->content_type, "text/plain");
  EXPECT_TRUE(r->is_text);
  EXPECT_EQ(r->body, "hello");
  EXPECT_EQ(r->size, 5u);
  EXPECT_FALSE(r->truncated);
  EXPECT_EQ(r->final_url, server.url("/hello"));
  EXPECT_EQ(r->remote_ip, "127.0.0.1");
  EXPECT_LT(r->time_ms, 5000u);
}

TEST_F(Sender, ErrorStatusIsAResponse) {
  HttplibServer server;
  auto r = send_request(get(server.url("/missing")));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(r->status_text, "Not Found");
  EXPECT_EQ(r->body, "nothing here");
}

TEST_F(Sender, WhatGoesOnTheWire) {
  RawServer server(testing::reply_with(kOk));
  HttpRequest req = get(server.url("/a/../b?q=1 2#frag"));
  req.method = "get";
  auto r = send_request(req);
  ASSERT_TRUE(r.ok()) << r.error();
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].request_line(), "GET /b?q=1%202 HTTP/1.1");
  EXPECT_EQ(seen[0].header("user-agent"), "Velmora-Desktop/1.0.0");
  EXPECT_EQ(seen[0].header("accept"), "*/*");
  EXPECT_FALSE(seen[0].has_header("accept-encoding"));
  EXPECT_FALSE(seen[0].has_header("cookie"));
  EXPECT_FALSE(seen[0].has_header("content-type"));
  EXPECT_FALSE(seen[0].has_header("content-length"));
  EXPECT_EQ(r->final_url, server.url("/b?q=1%202#frag"));
}

TEST_F(Sender, PathCharactersThatTheUrlStandardKeepsReachTheServer) {
  RawServer server(testing::reply_with(kOk));
  auto r = send_request(get(server.url("/a|b^c[d]{e}`f%41?x=[1]|^")));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(server.requests().at(0).request_line(), "GET /a|b^c[d]%7Be%7D%60f%41?x=[1]|^ HTTP/1.1");
}

TEST(CaBundle, SystemRootsAreBuiltIn) {
  EXPECT_GT(kCaBundle.size(), 10000u);
  EXPECT_EQ(kCaBundle.find("-----BEGIN CERTIFICATE-----"), kCaBundle.find("-----BEGIN"));
  EXPECT_NE(kCaBundle.find("-----BEGIN CERTIFICATE-----"), std::string_view::npos);
}

TEST_F(Sender, MethodsAsSent) {
  RawServer server(testing::reply_with(kOk));
  for (std::string_view m : {"purge", "DELETE", "options", "post", "put"}) {
    HttpRequest req = get(server.url("/"));
    req.method = m;
    ASSERT_TRUE(send_request(req).ok()) << m;
  }
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].request_line(), "PURGE / HTTP/1.1");
  EXPECT_EQ(seen[1].request_line(), "DELETE / HTTP/1.1");
  EXPECT_EQ(seen[2].request_line(), "OPTIONS / HTTP/1.1");
  EXPECT_EQ(seen[3].request_line(), "POST / HTTP/1.1");
  EXPECT_EQ(seen[3].header("content-length"), "0");
  EXPECT_EQ(seen[4].request_line(), "PUT / HTTP/1.1");
}

TEST_F(Sender, HeadDoesNotWaitForABody) {
  RawServer server(testing::reply_with("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"));
  HttpRequest req = get(server.url("/"));
  req.method = "HEAD";
  auto r = send_request(req);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->size, 0u);
  EXPECT_EQ(server.requests().at(0).request_line(), "HEAD / HTTP/1.1");
}

TEST_F(Sender, HeaderListReplacesDefaultsAndKeepsRepeats) {
  RawServer server(testing::reply_with(kOk));
  HttpRequest req = get(server.url("/"));
  req.headers = {{" Accept ", "application/json"}, {"   ", "skipped"}, {"X-Dup", "1"},   {"x-dup", "2"},
                 {"User-Agent", "mine"},           {"X-Empty", ""},    {"Cookie", "a=b"}};
  auto r = send_request(req);
  ASSERT_TRUE(r.ok()) << r.error();
  auto lines = server.requests().at(0).header_lines();
  auto count = [&](std::string_view prefix) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  EXPECT_EQ(count("accept: application/json"), 1);
  EXPECT_EQ(count("Accept:"), 0);
  EXPECT_EQ(count("user-agent: mine"), 1);
  EXPECT_EQ(count("User-Agent:"), 0);
  EXPECT_EQ(count("x-empty:"), 1);
  EXPECT_EQ(count("cookie: a=b"), 1);
  auto first = std::find(lines.begin(), lines.end(), "x-dup: 1");
  ASSERT_NE(first, lines.end());
  EXPECT_EQ(*(first + 1), "x-dup: 2");
}

TEST_F(Sender, RefusalsBeforeSending) {
  RawServer server(testing::reply_with(kOk));
  struct Case {
    std::string_view name;
    HttpRequest request;
    std::string_view error;
  };
  auto with = [&](auto change) {
    HttpRequest r = get(server.url("/"));
    change(r);
    return r;
  };
  const Case cases[] = {
      {"empty method", with([](HttpRequest& r) { r.method = ""; }), "Unknown HTTP method."},
      {"method with a leading space", with([](HttpRequest& r) { r.method = " GET"; }), "Unknown HTTP method."},
      {"method with a space inside", with([](HttpRequest& r) { r.method = "GE T"; }), "Unknown HTTP method."},
      {"no scheme", with([](HttpRequest& r) { r.url = " 127.0.0.1/path "; }),
       "\" 127.0.0.1/path \" is not a valid URL. Start it with http:// or https://."},
      {"empty url", with([](HttpRequest& r) { r.url = ""; }),
       "\"\" is not a valid URL. Start it with http:// or https://."},
      {"host as scheme", with([](HttpRequest& r) { r.url = "localhost:8080/x"; }),
       "Only http:// and https:// URLs can be sent."},
      {"ftp", with([](HttpRequest& r) { r.url = "ftp://127.0.0.1/"; }), "Only http:// and https:// URLs can be sent."},
      {"bad header name", with([](HttpRequest& r) {
         r.headers = {{"a b", "x"}};
       }),
       "\"a b\" is not a valid header name."},
      {"bad header value", with([](HttpRequest& r) {
         r.headers = {{" X-A", "v\r\n"}};
       }),
       "The value of header \" X-A\" has characters that cannot be sent."},
      {"binary not base64", with([](HttpRequest& r) { r.body = BodyBinary{"aGk"}; }), "The file could not be read."},
      {"binary with a line break", with([](HttpRequest& r) { r.body = BodyBinary{"aGk=\n"}; }),
       "The file could not be read."},
      {"multipart file not base64", with([](HttpRequest& r) {
         r.body = BodyMultipart{{{"photo", std::nullopt, std::nullopt, std::string("***="), std::nullopt}}};
       }),
       "The file for \"photo\" could not be read."},
      {"multipart bad content type", with([](HttpRequest& r) {
         r.body = BodyMultipart{{{"photo", std::nullopt, std::nullopt, std::string(""), std::string("png")}}};
       }),
       "\"png\" is not a valid content type."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = send_request(c.request);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(Sender, UrlIsTrimmedAndNormalised) {
  RawServer server(testing::reply_with(kOk));
  auto r = send_request(get(" \t" + server.url("/x/./y") + "\xC2\xA0 "));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->final_url, server.url("/x/y"));
  auto upper = send_request(get("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/"));
  ASSERT_TRUE(upper.ok()) << upper.error();
  EXPECT_EQ(upper->final_url, server.url("/"));
}

TEST_F(Sender, CredentialsInTheUrlBecomeBasicAuthorization) {
  RawServer server(testing::reply_with(kOk));
  auto r = send_request(get("http://us%20er:p%40ss@127.0.0.1:" + std::to_string(server.port()) + "/"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(server.requests().at(0).header("authorization"), "Basic " + base64::encode("us er:p@ss"));
  EXPECT_EQ(r->final_url, server.url("/"));
  HttpRequest own = get("http://u:p@127.0.0.1:" + std::to_string(server.port()) + "/");
  own.headers = {{"Authorization", "Bearer t"}};
  ASSERT_TRUE(send_request(own).ok());
  EXPECT_EQ(server.requests().at(1).header("authorization"), "Bearer t");
}

TEST_F(Sender, BodyModes) {
  RawServer server(testing::reply_with(kOk));
  auto send = [&](Body body, std::vector<Pair> headers = {}) {
    HttpRequest r = get(server.url("/"));
    r.method = "POST";
    r.body = std::move(body);
    r.headers = std::move(headers);
    auto res = send_request(r);
    EXPECT_TRUE(res.ok()) << res.error();
    return server.requests().back();
  };
  WireRequest text = send(BodyText{"h\xC3\xA9llo"});
  EXPECT_EQ(text.body, "h\xC3\xA9llo");
  EXPECT_FALSE(text.has_header("content-type"));
  EXPECT_FALSE(text.has_header("expect"));

  WireRequest form = send(BodyForm{{{"a b", "c&d"}, {"e", ""}}});
  EXPECT_EQ(form.body, "a+b=c%26d&e=");
  EXPECT_EQ(form.header("content-type"), "application/x-www-form-urlencoded");

  WireRequest own_type = send(BodyForm{{{"a", "b"}}}, {{"Content-Type", "application/x-custom"}});
  EXPECT_EQ(own_type.header("content-type"), "application/x-custom");
  auto lines = own_type.header_lines();
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& l) { return l.find("ontent-type:") == 1 || l.find("ontent-Type:") == 1; }),
      1);

  WireRequest binary = send(BodyBinary{base64::encode(std::string("\x00\x01\xFF", 3))});
  EXPECT_EQ(binary.body, std::string("\x00\x01\xFF", 3));
  EXPECT_FALSE(binary.has_header("content-type"));

  WireRequest empty = send(BodyBinary{""});
  EXPECT_EQ(empty.body, "");
  EXPECT_EQ(empty.header("content-length"), "0");

  // A large body goes out at once, without waiting for 100-continue.
  WireRequest large = send(BodyText{std::string(2 * 1024 * 1024, 'x')});
  EXPECT_EQ(large.body.size(), 2u * 1024 * 1024);
  EXPECT_FALSE(large.has_header("expect"));
}

TEST_F(Sender, MultipartReachesAFormParser) {
  HttplibServer server;
  HttpRequest r = get(server.url("/upload"));
  r.method = "POST";
  r.headers = {{"Content-Type", "application/json"}};  // replaced by the generated one
  r.body = BodyMultipart{
      {{"title", std::string("hi"), std::nullopt, std::nullopt, std::nullopt},
       {"blank", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
       {"doc", std::nullopt, std::string("a.txt"), base64::encode("file body"), std::string("text/plain")},
       {"raw", std::nullopt, std::nullopt, base64::encode("x"), std::nullopt}}};
  auto res = send_request(r);
  ASSERT_TRUE(res.ok()) << res.error();
  ASSERT_TRUE(res->body);
  EXPECT_EQ(res->body->substr(0, 30), "multipart/form-data; boundary=");
  EXPECT_NE(res->body->find("title|||hi\n"), std::string::npos) << *res->body;
  EXPECT_NE(res->body->find("blank|||\n"), std::string::npos) << *res->body;
  EXPECT_NE(res->body->find("doc|a.txt|text/plain|file body\n"), std::string::npos) << *res->body;
  EXPECT_NE(res->body->find("raw|file||x\n"), std::string::npos) << *res->body;
}

TEST_F(Sender, MultipartNamesCannotBreakTheirHeader) {
  RawServer server(testing::reply_with(kOk));
  HttpRequest r = get(server.url("/"));
  r.method = "POST";
  r.body = BodyMultipart{
      {{"a\"\r\nX-Injected: 1", std::nullopt, std::string("f\".txt"), base64::encode("x"), std::nullopt}}};
  ASSERT_TRUE(send_request(r).ok());
  const std::string& body = server.requests().at(0).body;
  EXPECT_NE(body.find("name=\"a%22%0D%0AX-Injected: 1\"; filename=\"f%22.txt\""), std::string::npos) << body;
}

TEST_F(Sender, ResponseHeadersAndReasonPhrase) {
  RawServer server(testing::reply_with(
      "HTTP/1.1 200 Splendid\r\nSet-Cookie: a=1\r\nX-Other: o\r\nSet-Cookie: b=2\r\nContent-Length: 0\r\n\r\n"));
  auto r = send_request(get(server.url("/")));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status_text, "OK");
  ASSERT_GE(r->headers.size(), 3u);
  EXPECT_EQ(r->headers[0].key, "set-cookie");
  EXPECT_EQ(r->headers[0].value, "a=1");
  EXPECT_EQ(r->headers[1].key, "set-cookie");
  EXPECT_EQ(r->headers[1].value, "b=2");
  EXPECT_EQ(r->headers[2].key, "x-other");
  EXPECT_FALSE(r->content_type);
  EXPECT_TRUE(r->is_text);
  EXPECT_EQ(r->body, "");

  RawServer odd(testing::reply_with("HTTP/1.1 299 Whatever\r\nContent-Length: 0\r\n\r\n"));
  auto r299 = send_request(get(odd.url("/")));
  ASSERT_TRUE(r299.ok()) << r299.error();
  EXPECT_EQ(r299->status, 299);
  EXPECT_EQ(r299->status_text, "");
}

TEST_F(Sender, ChunkedBodyIsJoined) {
  RawServer server(
      testing::reply_with("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n"
                          "4\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\nX-Trailer: t\r\n\r\n"));
  auto r = send_request(get(server.url("/")));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->body, "{\"a\":1}");
  EXPECT_EQ(header_value(*r, "x-trailer"), "<absent>");
}

TEST_F(Sender, CompressedBodyIsKeptAsReceived) {
  const std::string gzip("\x1f\x8b\x08\x00", 4);
  RawServer server(
      testing::reply_with("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Type: "
                          "application/octet-stream\r\nContent-Length: 4\r\n\r\n" +
                          gzip));
  auto r = send_request(get(server.url("/")));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->body_base64, base64::encode(gzip));
}

TEST_F(Sender, BodyCapAtTenMebibytes) {
  HttplibServer server;
  auto exact = send_request(get(server.url("/big?n=" + std::to_string(kMaxCapturedBody))));
  ASSERT_TRUE(exact.ok()) << exact.error();
  EXPECT_EQ(exact->size, kMaxCapturedBody);
  EXPECT_FALSE(exact->truncated);
  auto over = send_request(get(server.url("/big?n=" + std::to_string(kMaxCapturedBody + 1))));
  ASSERT_TRUE(over.ok()) << over.error();
  EXPECT_EQ(over->size, kMaxCapturedBody);
  EXPECT_TRUE(over->truncated);
  EXPECT_EQ(over->body_base64->size(), (kMaxCapturedBody + 2) / 3 * 4);
}

TEST_F(Sender, CapStopsReadingAnEndlessBody) {
  RawServer server([](int fd, RawServer& s) {
    WireRequest req;
    if (!testing::read_request(fd, req)) return;
    testing::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n");
    std::string chunk(64 * 1024, 'z');
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    while (!s.stopping()) {
      testing::send_all(fd, std::string(size) + chunk + "\r\n");
      if (::send(fd, "", 0, MSG_NOSIGNAL) < 0) return;
    }
  });
  auto r = send_request(get(server.url("/")));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->truncated);
  EXPECT_EQ(r->size, kMaxCapturedBody);
  EXPECT_TRUE(r->is_text);
}

TEST_F(Sender, TransportFailures) {
  const int closed_port = testing::free_port();
  RawServer cut(testing::reply_once("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"));
  RawServer nothing([](int fd, RawServer&) {
    WireRequest req;
    testing::read_request(fd, req);
  });
  RawServer garbage(testing::reply_once("this is not http\r\n\r\n"));
  RawServer bad_chunks(testing::reply_once("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n"));

  struct Case {
    std::string_view name;
    std::string url;
    std::string_view error;
  };
  const Case cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(closed_port) + "/",
       "Could not connect: Connection refused (os error 111)"},
      {"body cut short", cut.url("/"), "transfer closed with 90 bytes remaining to read"},
      {"closed without an answer", nothing.url("/"), "Empty reply from server"},
      {"not http", garbage.url("/"), "Received HTTP/0.9 when not allowed"},
      {"malformed chunks", bad_chunks.url("/"), "Illegal or missing hexadecimal sequence in chunked-encoding"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = send_request(get(c.url));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST_F(Sender, SilentServerTimesOutAfterTheClampedLimit) {
  RawServer silent([](int fd, RawServer& s) {
    WireRequest req;
    testing::read_request(fd, req);
    s.wait(5000);
  });
  HttpRequest req = get(silent.url("/"));
  req.timeout_ms = 0;  // raised to 1000 ms
  auto start = std::chrono::steady_clock::now();
  auto r = send_request(req);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The server did not answer in time.");
  EXPECT_GE(took, std::chrono::milliseconds(950));
  EXPECT_LT(took, std::chrono::milliseconds(5000));
}

TEST_F(Sender, SlowBodyTimesOutToo) {
  RawServer slow([](int fd, RawServer& s) {
    WireRequest req;
    testing::read_request(fd, req);
    testing::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab");
    s.wait(5000);
  });
  HttpRequest req = get(slow.url("/"));
  req.timeout_ms = 1000;
  auto r = send_request(req);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The server did not answer in time.");
}

// A server whose every answer is a redirect chosen by `route`, recording each request.
RawServer::Handler redirecting(std::function<std::string(const WireRequest&)> route) {
  return [route](int fd, RawServer& server) {
    WireRequest req;
    while (testing::read_request(fd, req)) {
      server.record(req);
      testing::send_all(fd, route(req));
      req = {};
    }
  };
}

std::string path_of(const WireRequest& r) {
  std::string line = r.request_line();
  auto a = line.find(' ');
  return line.substr(a + 1, line.rfind(' ') - a - 1);
}

TEST_F(Sender, RedirectsAreFollowedUpToTheLimit) {
  RawServer server(redirecting([](const WireRequest& r) {
    std::string p = path_of(r);
    if (p == "/final") return std::string("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone");
    int n = std::stoi(p.substr(1));
    return "HTTP/1.1 302 Found\r\nLocation: /" + (n == 1 ? std::string("final") : std::to_string(n - 1)) +
           "\r\nContent-Length: 0\r\n\r\n";
  }));
  HttpRequest five = get(server.url("/5"));
  auto r = send_request(five);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->body, "done");
  EXPECT_EQ(r->final_url, server.url("/final"));

  HttpRequest six = get(server.url("/6"));
  auto too_many = send_request(six);
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error(), "Too many redirects.");

  HttpRequest none = get(server.url("/3"));
  none.max_redirects = 0;
  auto own = send_request(none);
  ASSERT_TRUE(own.ok()) << own.error();
  EXPECT_EQ(own->status, 302);
  EXPECT_EQ(header_value(*own, "location"), "/2");
  EXPECT_EQ(own->final_url, server.url("/3"));
}

TEST_F(Sender, RedirectLoopStopsAfterFiveFollowedRedirects) {
  RawServer server(redirecting([](const WireRequest&) {
    return std::string("HTTP/1.1 301 Moved Permanently\r\nLocation: /loop\r\nContent-Length: 5\r\n\r\nmoved");
  }));
  auto r = send_request(get(server.url("/loop")));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Too many redirects.");
  EXPECT_EQ(server.requests().size(), 6u);
}

TEST_F(Sender, RedirectMethodAndBodyRules) {
  RawServer server(redirecting([](const WireRequest& r) {
    std::string p = path_of(r);
    if (p == "/303") return std::string("HTTP/1.1 303 See Other\r\nLocation: /done\r\nContent-Length: 0\r\n\r\n");
    if (p == "/307")
      return std::string("HTTP/1.1 307 Temporary Redirect\r\nLocation: /done\r\nContent-Length: 0\r\n\r\n");
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  }));
  HttpRequest post = get(server.url("/303"));
  post.method = "POST";
  post.body = BodyForm{{{"a", "b"}}};
  ASSERT_TRUE(send_request(post).ok());
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].request_line(), "GET /done HTTP/1.1");
  EXPECT_EQ(seen[1].body, "");
  EXPECT_FALSE(seen[1].has_header("content-type"));

  post.url = server.url("/307");
  ASSERT_TRUE(send_request(post).ok());
  seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[3].request_line(), "POST /done HTTP/1.1");
  EXPECT_EQ(seen[3].body, "a=b");
  EXPECT_EQ(seen[3].header("content-type"), "application/x-www-form-urlencoded");
}

TEST_F(Sender, CredentialsStayWithTheirOrigin) {
  RawServer other(testing::reply_with("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
  const std::string other_url = other.url("/landing");
  RawServer origin(redirecting([&](const WireRequest& r) {
    if (path_of(r) == "/same") return std::string("HTTP/1.1 302 Found\r\nLocation: /here\r\nContent-Length: 0\r\n\r\n");
    if (path_of(r) == "/here") return std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    return "HTTP/1.1 302 Found\r\nLocation: " + other_url + "\r\nContent-Length: 0\r\n\r\n";
  }));
  const std::vector<Pair> secrets = {
      {"Authorization", "Bearer s"}, {"Cookie", "c=1"}, {"Proxy-Authorization", "Basic p"}, {"X-Kept", "k"}};
  HttpRequest same = get(origin.url("/same"));
  same.headers = secrets;
  ASSERT_TRUE(send_request(same).ok());
  auto here = origin.requests().back();
  EXPECT_EQ(here.header("authorization"), "Bearer s");
  EXPECT_EQ(here.header("cookie"), "c=1");

  HttpRequest away = get(origin.url("/away"));
  away.headers = secrets;
  auto r = send_request(away);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->final_url, other_url);
  auto landed = other.requests().at(0);
  EXPECT_FALSE(landed.has_header("authorization"));
  EXPECT_FALSE(landed.has_header("cookie"));
  EXPECT_FALSE(landed.has_header("proxy-authorization"));
  EXPECT_EQ(landed.header("x-kept"), "k");
}

TEST_F(Sender, TotalTimeOutSpansEveryRedirect) {
  RawServer server(redirecting([](const WireRequest&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return std::string("HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n");
  }));
  HttpRequest req = get(server.url("/"));
  req.timeout_ms = 1000;
  req.max_redirects = 50;
  auto start = std::chrono::steady_clock::now();
  auto r = send_request(req);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The server did not answer in time.");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
}

// Sends one GET to a TLS listener that presents `certificate`.
Result<HttpResponse> send_over_tls(testing::TestCertificate certificate) {
  testing::TestServer server(testing::TestServer::Scheme::Https, std::move(certificate));
  server.routes().Get("/",
                      [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
  server.start();
  return send_request(get(server.url("/")));
}

TEST_F(Sender, UnverifiedCertificateIsRefused) {
  auto r = send_over_tls(testing::TestCertificate());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Could not connect: self-signed certificate");
}

TEST_F(Sender, CertificatesAreCheckedAgainstTheBuiltInRoots) {
  // A certificate that names a built-in root as its issuer but was not signed by it: only a
  // verifier that holds that root gets as far as the forged signature; one without it stops
  // at "unable to get local issuer certificate".
  // The first root with an elliptic-curve key, so that the forged signature's type fits.
  std::string root;
  for (std::size_t at = kCaBundle.find("-----BEGIN CERTIFICATE-----"); at != std::string_view::npos && root.empty();
       at = kCaBundle.find("-----BEGIN CERTIFICATE-----", at + 1)) {
    std::string pem(kCaBundle.substr(at, kCaBundle.find("-----END CERTIFICATE-----", at) + 25 - at));
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (cert && EVP_PKEY_get_base_id(X509_get0_pubkey(cert)) == EVP_PKEY_EC) root = pem;
    X509_free(cert);
  }
  ASSERT_FALSE(root.empty());
  auto r = send_over_tls(testing::TestCertificate::forged(root));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Could not connect: ", 0), 0u) << r.error();
  EXPECT_NE(r.error(), "Could not connect: unable to get local issuer certificate");
}

TEST_F(Sender, ProxyFromTheEnvironment) {
  RawServer proxy(testing::reply_with("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nproxied"));
  RawServer direct(testing::reply_with(kOk));
  ::setenv("HTTP_PROXY", proxy.url("").c_str(), 1);  // upper case, which libcurl alone ignores
  auto r = send_request(get(direct.url("/via")));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->body, "proxied");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].request_line(), "GET " + direct.url("/via") + " HTTP/1.1");
  EXPECT_EQ(direct.connections(), 0);

  ::setenv("NO_PROXY", "127.0.0.1", 1);
  auto bypass = send_request(get(direct.url("/direct")));
  ASSERT_TRUE(bypass.ok()) << bypass.error();
  EXPECT_EQ(bypass->body, "ok");
  ::unsetenv("NO_PROXY");
  ::unsetenv("HTTP_PROXY");

  ::setenv("http_proxy", proxy.url("").c_str(), 1);
  auto lower = send_request(get(direct.url("/lower")));
  ASSERT_TRUE(lower.ok()) << lower.error();
  EXPECT_EQ(lower->body, "proxied");
  ::unsetenv("http_proxy");
}

TEST_F(Sender, CallsAreIndependent) {
  RawServer server(testing::reply_with(kOk));
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 5; ++k) ok += send_request(get(server.url("/"))).ok();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 40);
  EXPECT_EQ(server.connections(), 40);  // a fresh client, and so a fresh connection, per call
}

}  // namespace
}  // namespace velmora
