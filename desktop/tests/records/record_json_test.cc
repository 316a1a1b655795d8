// The request records' reading rules on both roads, and the response writers.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "records/record_json.h"

namespace velmora {
namespace {

// Feeds request records to two readers, read_http_request for raw text and http_request_from_value
// for an already parsed JSON value, and holds them to the same defaults, variants and refusals.
// They differ where parsing comes first: the value reader never sees repeated members, the order
// of the text or a position. Accepted records go through read_both, faulty ones through the
// kRefusals table. The last tests turn around and compare the two response writers, one giving
// text in a fixed member order and one giving a JSON value, with exact output and then with each
// other.
constexpr std::string_view kMinimal = R"({"method":"GET","url":"http://127.0.0.1/","body":{"mode":"none"}})";

// Reads `text` on both roads; the IPC road gets nlohmann's parse of the same text.
struct Both {
  Result<HttpRequest> agent;
  Result<HttpRequest> ipc;
};
// The text must be well-formed JSON, because nlohmann's parse throws on anything else and would
// end the test with an exception. Texts with broken syntax therefore go through kRefusals, where
// the second road can be skipped.
Both read_both(std::string_view text) {
  return {read_http_request(text), http_request_from_value(nlohmann::json::parse(text))};
}

// Only method, url and body are given. Headers then become an empty list, the timeout 30000 and
// the redirect limit 5, on both roads.
TEST(Records, MinimalRequestTakesTheDefaults) {
  auto both = read_both(kMinimal);
  // Looping over pointers applies the same expectations to both results without copying them. A
  // failed ASSERT leaves the whole test, so the second road is not checked once the first has
  // failed.
  for (auto* r : {&both.agent, &both.ipc}) {
    ASSERT_TRUE(r->ok()) << r->error();
    EXPECT_EQ((*r)->method, "GET");
    EXPECT_EQ((*r)->url, "http://127.0.0.1/");
    EXPECT_TRUE((*r)->headers.empty());
    EXPECT_TRUE(std::holds_alternative<BodyNone>((*r)->body));
    EXPECT_EQ((*r)->timeout_ms, 30000u);
    EXPECT_EQ((*r)->max_redirects, 5u);
  }
}

TEST(Records, EveryFieldAndVariantIsRead) {
  // One record packs in several rules. Spaces in method and url are kept, a header may be an
  // object or a two-element array within the same list, and "mode" may come after the members it
  // governs. A timeout of 0 is kept instead of giving way to the default, and 18446744073709551615
  // is 2^64 - 1, the largest value the field must hold. The unknown member "timeout" is skipped.
  auto both = read_both(R"({
    "method": " get", "url": "  http://x/ ",
    "headers": [{"key": "A", "value": "1"}, ["b", ""]],
    "body": {"parts": [{"key": "k"}, {"key": "f", "value": null, "file_name": "a.txt",
                        "data_base64": "QQ==", "content_type": "text/plain"}], "mode": "multipart"},
    "timeout_ms": 0, "max_redirects": 18446744073709551615, "timeout": "ignored"})");
  for (auto* r : {&both.agent, &both.ipc}) {
    ASSERT_TRUE(r->ok()) << r->error();
    EXPECT_EQ((*r)->method, " get");
    EXPECT_EQ((*r)->url, "  http://x/ ");
    ASSERT_EQ((*r)->headers.size(), 2u);
    EXPECT_EQ((*r)->headers[1].key, "b");
    EXPECT_EQ((*r)->timeout_ms, 0u);
    EXPECT_EQ((*r)->max_redirects, 18446744073709551615u);
    // get_if gives a null pointer when the body holds another variant, so the ASSERT has to come
    // before the first use of body.
    auto* body = std::get_if<BodyMultipart>(&(*r)->body);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->parts.size(), 2u);
    EXPECT_EQ(body->parts[0].key, "k");
    // The first part names only its key, and its four optional members must stay unset instead of
    // becoming empty strings.
    EXPECT_FALSE(body->parts[0].value || body->parts[0].file_name || body->parts[0].data_base64 ||
                 body->parts[0].content_type);
    // An explicit null for a part's value reads the same as leaving it out. That holds for the
    // optional members of a part; null for headers, timeout_ms or a pair's value is refused in the
    // table further down.
    EXPECT_FALSE(body->parts[1].value);
    EXPECT_EQ(body->parts[1].file_name, "a.txt");
    EXPECT_EQ(body->parts[1].data_base64, "QQ==");
    EXPECT_EQ(body->parts[1].content_type, "text/plain");
  }
}

TEST(Records, BodyVariants) {
  struct Case {
    std::string_view name, body;
    // Position of the alternative in the body variant: 0 none, 1 text, 2 form, 3 multipart, 4
    // binary. Reordering the variant's types breaks these numbers.
    std::size_t index;
  };
  // The array form puts the tag first and the variant's own member after it, so ["text","hi"]
  // equals {"mode":"text","content":"hi"}. For "none", extra members of an object are ignored,
  // even one of an odd type, while extra elements of an array are refused, as kRefusals shows.
  const Case cases[] = {
      {"none ignores other members", R"({"mode":"none","content":5})", 0},
      {"text with the tag last", R"({"content":"hi","mode":"text"})", 1},
      {"form", R"({"mode":"form","fields":[{"key":"a","value":"b"}]})", 2},
      {"multipart", R"({"mode":"multipart","parts":[]})", 3},
      {"binary", R"({"mode":"binary","data_base64":""})", 4},
      {"array form", R"(["text","hi"])", 1},
      {"none as an array", R"(["none"])", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The view is turned into a string first because a string and a string_view cannot be joined
    // with + here.
    std::string text = R"({"method":"GET","url":"u","body":)" + std::string(c.body) + "}";
    auto both = read_both(text);
    for (auto* r : {&both.agent, &both.ipc}) {
      ASSERT_TRUE(r->ok()) << r->error();
      EXPECT_EQ((*r)->body.index(), c.index);
    }
  }
}

TEST(Records, ArrayForms) {
  // A request array is read by position: method, url, headers, body, timeout_ms, max_redirects.
  // The first four are needed, and the last two take their defaults when the array ends early.
  auto both = read_both(R"(["GET","http://x/",[],{"mode":"none"}])");
  for (auto* r : {&both.agent, &both.ipc}) {
    ASSERT_TRUE(r->ok()) << r->error();
    EXPECT_EQ((*r)->timeout_ms, 30000u);
    EXPECT_EQ((*r)->max_redirects, 5u);
  }
  // Array forms nest: the header pair, the body and the form's own pair are all arrays here. The 7
  // and 0 at the end land in timeout_ms and max_redirects in that order.
  auto full = read_both(R"(["GET","u",[["a","b"]],["form",[["k","v"]]],7,0])");
  for (auto* r : {&full.agent, &full.ipc}) {
    ASSERT_TRUE(r->ok()) << r->error();
    EXPECT_EQ((*r)->timeout_ms, 7u);
    EXPECT_EQ((*r)->max_redirects, 0u);
    EXPECT_EQ((*r)->headers[0].value, "b");
    EXPECT_EQ(std::get<BodyForm>((*r)->body).fields[0].key, "k");
  }
}

TEST(Records, RepeatedMemberOnTheIpcRoadTakesTheLast) {
  // nlohmann's parse keeps one value per name, the last, so the reader sees only timeout_ms 2 and
  // cannot notice the repeat. The text road refuses the same kind of document with "duplicate
  // field".
  auto r = http_request_from_value(
      nlohmann::json::parse(R"({"method":"GET","url":"u","body":{"mode":"none"},"timeout_ms":1,"timeout_ms":2})"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->timeout_ms, 2u);
}

// The same faulty document on both roads: the agent's message carries the position where
// reading stopped; the IPC road reads members in name order and carries none.
struct Refusal {
  // agent is the full message with its position, ipc the message without one. An empty ipc means
  // the value road is not run for that row: either the text is not valid JSON, or it repeats a
  // member and parsing would hide the fault.
  std::string_view name, text, agent, ipc;
};

// Columns count from 1 and mostly name the last character read. In {"method":7 the 7 is column 11;
// a missing url is reported at the closing brace, column 16 of {"method":"GET"}. A value refused
// on its opening bracket is reported one column earlier, so ["GET"] as method gives 10. Faults in
// a body's content surface only after the whole body is read: without content it is column 48 when
// a comma follows the body, and 49 when the request's closing brace does, since that brace has
// then been read too.
const Refusal kRefusals[] = {
    {"empty input", "", "EOF while parsing a value at line 1 column 0", ""},
    {"empty object", "{}", "missing field `method` at line 1 column 2", "missing field `method`"},
    {"no body", R"({"method":"GET","url":"u"})", "missing field `body` at line 1 column 26", "missing field `body`"},
    {"neither url nor body", R"({"method":"GET"})", "missing field `url` at line 1 column 16", "missing field `url`"},
    {"timeout_ms twice", R"({"method":"GET","timeout_ms":1,"timeout_ms":1,"url":"u","body":{"mode":"none"}})",
     "duplicate field `timeout_ms` at line 1 column 43", ""},
    {"timeout_ms with a fraction", R"({"method":"GET","url":"u","body":{"mode":"none"},"timeout_ms":30000.0})",
     "invalid type: floating point `30000.0`, expected u64 at line 1 column 69",
     "invalid type: floating point `30000.0`, expected u64"},
    {"timeout_ms with an exponent", R"({"method":"GET","url":"u","body":{"mode":"none"},"timeout_ms":3e4})",
     "invalid type: floating point `30000.0`, expected u64 at line 1 column 65",
     "invalid type: floating point `30000.0`, expected u64"},
    {"negative timeout_ms", R"({"method":"GET","url":"u","body":{"mode":"none"},"timeout_ms":-1})",
     "invalid value: integer `-1`, expected u64 at line 1 column 64", "invalid value: integer `-1`, expected u64"},
    {"max_redirects as text", R"({"max_redirects":"5","method":"GET","url":"u","body":{"mode":"none"}})",
     "invalid type: string \"5\", expected usize at line 1 column 20", "invalid type: string \"5\", expected usize"},
    {"timeout_ms null", R"({"method":"GET","url":"u","body":{"mode":"none"},"timeout_ms":null})",
     "invalid type: null, expected u64 at line 1 column 66", "invalid type: null, expected u64"},
    {"headers null", R"({"method":"GET","url":"u","headers":null,"body":{"mode":"none"}})",
     "invalid type: null, expected a sequence at line 1 column 40", "invalid type: null, expected a sequence"},
    {"method as a number", R"({"method":7,"url":"u","body":{"mode":"none"}})",
     "invalid type: integer `7`, expected a string at line 1 column 11",
     "invalid type: integer `7`, expected a string"},
    {"method as an array", R"({"method":["GET"],"url":"u","body":{"mode":"none"}})",
     "invalid type: sequence, expected a string at line 1 column 10", "invalid type: sequence, expected a string"},
    {"url as a boolean", R"({"method":"GET","url":true,"body":{"mode":"none"}})",
     "invalid type: boolean `true`, expected a string at line 1 column 26",
     "invalid type: boolean `true`, expected a string"},
    {"request as a string", R"("GET")", "invalid type: string \"GET\", expected struct HttpRequest at line 1 column 5",
     "invalid type: string \"GET\", expected struct HttpRequest"},
    {"pair without a value", R"({"method":"GET","url":"u","headers":[{"key":"a"}],"body":{"mode":"none"}})",
     "missing field `value` at line 1 column 48", "missing field `value`"},
    {"pair value null", R"({"method":"GET","url":"u","headers":[{"key":"a","value":null}],"body":{"mode":"none"}})",
     "invalid type: null, expected a string at line 1 column 60", "invalid type: null, expected a string"},
    {"pair as a string", R"({"method":"GET","url":"u","headers":["a"],"body":{"mode":"none"}})",
     "invalid type: string \"a\", expected struct Pair at line 1 column 40",
     "invalid type: string \"a\", expected struct Pair"},
    {"pair array too short", R"({"method":"GET","url":"u","headers":[["a"]],"body":{"mode":"none"}})",
     "invalid length 1, expected struct Pair with 2 elements at line 1 column 42",
     "invalid length 1, expected struct Pair with 2 elements"},
    {"pair array too long", R"({"method":"GET","url":"u","headers":[["a","b","c"]],"body":{"mode":"none"}})",
     "trailing characters at line 1 column 47", "invalid length 3, expected fewer elements in array"},
    {"body as a string", R"({"method":"GET","url":"u","body":"none"})",
     "invalid type: string \"none\", expected internally tagged enum Body at line 1 column 39",
     "invalid type: string \"none\", expected internally tagged enum Body"},
    {"body null", R"({"method":"GET","url":"u","body":null})",
     "invalid type: null, expected internally tagged enum Body at line 1 column 37",
     "invalid type: null, expected internally tagged enum Body"},
    {"body without mode", R"({"method":"GET","url":"u","body":{"content":"x"}})",
     "missing field `mode` at line 1 column 48", "missing field `mode`"},
    {"mode twice", R"({"method":"GET","url":"u","body":{"mode":"none","mode":"none"}})",
     "duplicate field `mode` at line 1 column 54", ""},
    {"mode not a string", R"({"method":"GET","url":"u","body":{"mode":1}})",
     "invalid type: integer `1`, expected variant identifier at line 1 column 42",
     "invalid type: integer `1`, expected variant identifier"},
    {"mode in capitals", R"({"method":"GET","url":"u","body":{"mode":"Text","content":"x"}})",
     "unknown variant `Text`, expected one of `none`, `text`, `form`, `multipart`, `binary` at line 1 column 47",
     "unknown variant `Text`, expected one of `none`, `text`, `form`, `multipart`, `binary`"},
    {"text without content", R"({"method":"GET","url":"u","body":{"mode":"text"},"timeout_ms":1})",
     "missing field `content` at line 1 column 48", "missing field `content`"},
    {"text without content at the end", R"({"method":"GET","url":"u","body":{"mode":"text"}})",
     "missing field `content` at line 1 column 49", "missing field `content`"},
    {"content null", R"({"method":"GET","url":"u","body":{"mode":"text","content":null}})",
     "invalid type: null, expected a string at line 1 column 64", "invalid type: null, expected a string"},
    {"content twice", R"({"method":"GET","url":"u","body":{"mode":"text","content":"a","content":"b"}})",
     "duplicate field `content` at line 1 column 77", ""},
    {"form fields not a list", R"({"method":"GET","url":"u","body":{"mode":"form","fields":{}}})",
     "invalid type: map, expected a sequence at line 1 column 61", "invalid type: map, expected a sequence"},
    {"form pair too long", R"({"method":"GET","url":"u","body":{"mode":"form","fields":[["a","b","c"]]}})",
     "invalid length 3, expected 2 elements in sequence at line 1 column 74",
     "invalid length 3, expected 2 elements in sequence"},
    {"part without key", R"({"method":"GET","url":"u","body":{"mode":"multipart","parts":[{"value":"v"}]}})",
     "missing field `key` at line 1 column 78", "missing field `key`"},
    {"part value a number",
     R"({"method":"GET","url":"u","body":{"mode":"multipart","parts":[{"key":"k","value":1.5}]}})",
     "invalid type: floating point `1.5`, expected a string at line 1 column 88",
     "invalid type: floating point `1.5`, expected a string"},
    {"part array too long",
     R"({"method":"GET","url":"u","body":{"mode":"multipart","parts":[["k",null,null,null,null,"x"]]}})",
     "invalid length 6, expected 5 elements in sequence at line 1 column 94",
     "invalid length 6, expected 5 elements in sequence"},
    {"empty part array", R"({"method":"GET","url":"u","body":["multipart",[[]]]})",
     "invalid length 0, expected struct Part with 5 elements at line 1 column 52",
     "invalid length 0, expected struct Part with 5 elements"},
    {"variant array too long", R"({"method":"GET","url":"u","body":["text","a","b"]})",
     "invalid length 2, expected 1 element in sequence at line 1 column 50",
     "invalid length 2, expected 1 element in sequence"},
    {"variant array empty", R"({"method":"GET","url":"u","body":["binary"]})",
     "invalid length 0, expected struct variant Body::Binary with 1 element at line 1 column 44",
     "invalid length 0, expected struct variant Body::Binary with 1 element"},
    {"none array with extras", R"({"method":"GET","url":"u","body":["none",1]})",
     "invalid length 1, expected 0 elements in sequence at line 1 column 44",
     "invalid length 1, expected 0 elements in sequence"},
    {"body array without tag", R"({"method":"GET","url":"u","body":[]})", "missing field `mode` at line 1 column 35",
     "missing field `mode`"},
    {"binary data null", R"({"method":"GET","url":"u","body":{"mode":"binary","data_base64":null}})",
     "invalid type: null, expected a string at line 1 column 70", "invalid type: null, expected a string"},
    {"request array of two", R"(["GET","u"])",
     "invalid length 2, expected struct HttpRequest with 6 elements at line 1 column 11",
     "invalid length 2, expected struct HttpRequest with 6 elements"},
    {"request array of one", R"(["GET"])",
     "invalid length 1, expected struct HttpRequest with 6 elements at line 1 column 7",
     "invalid length 1, expected struct HttpRequest with 6 elements"},
    {"request array too long", R"(["GET","u",[],{"mode":"none"},1,2,3])", "trailing characters at line 1 column 35",
     "invalid length 7, expected fewer elements in array"},
    {"text after the record", R"({"method":"GET","url":"u","body":{"mode":"none"}} x)",
     "trailing characters at line 1 column 51", ""},
    {"positions count lines", "{\n  \"method\": \"GET\",\n  \"url\": 5\n}",
     "invalid type: integer `5`, expected a string at line 3 column 10",
     "invalid type: integer `5`, expected a string"},
    {"unclosed object", R"({"method":"GET")", "EOF while parsing an object at line 1 column 15", ""},
    {"trailing comma", R"({"method":"GET",})", "trailing comma at line 1 column 17", ""},
    {"missing colon", R"({"method" "GET"})", "expected `:` at line 1 column 11", ""},
    {"bad literal", R"({"method":nul})", "expected ident at line 1 column 14", ""},
    {"unknown member skipped even when deep", R"({"x":[[[{"a":[1,2,{"b":null}]}]]],"method":"GET"})",
     "missing field `url` at line 1 column 49", "missing field `url`"},
    {"malformed unknown member", R"({"x":[1,],"method":"GET"})", "expected value at line 1 column 9", ""},
    {"control character in a string", "{\"method\":\"G\x01\"}",
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 13", ""},
    {"bad escape", R"({"method":"\q"})", "invalid escape at line 1 column 13", ""},
};

TEST(Records, RefusalsOnBothRoads) {
  for (const auto& c : kRefusals) {
    SCOPED_TRACE(c.name);
    auto agent = read_http_request(c.text);
    // An accepted document ends the whole test here, so the rows after it are not run.
    // SCOPED_TRACE names the row in the failure.
    ASSERT_FALSE(agent.ok());
    EXPECT_EQ(agent.error(), c.agent);
    // Without this skip, parse would throw on broken syntax. For "mode twice" it would fold the
    // repeat into one valid member, and the request would be accepted.
    if (c.ipc.empty()) continue;
    auto ipc = http_request_from_value(nlohmann::json::parse(c.text));
    ASSERT_FALSE(ipc.ok());
    EXPECT_EQ(ipc.error(), c.ipc);
  }
}

TEST(Records, IpcRoadReadsMembersInNameOrder) {
  // "body" sorts before "method": its fault is the one reported.
  auto r = http_request_from_value(nlohmann::json::parse(R"({"method":1,"url":"u","body":5})"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "invalid type: integer `5`, expected internally tagged enum Body");
  // The text road goes from left to right and stops at the first fault, the 1 at column 11, so the
  // same document gives a different message.
  auto agent = read_http_request(R"({"method":1,"url":"u","body":5})");
  EXPECT_EQ(agent.error(), "invalid type: integer `1`, expected a string at line 1 column 11");
}

TEST(Records, NestingDeeperThanTheLimitIsRefused) {
  // Builds a request whose unknown member "x" holds depth - 1 nested arrays; with the request
  // object that makes depth levels. depth must be at least 1, or the repeat count turns into a
  // huge number. Using an unknown member shows that skipped values count towards the limit as
  // well.
  auto nested = [](int depth) {
    return R"({"method":"GET","url":"u","body":{"mode":"none"},"x":)" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
  };
  // The request object is the first level.
  EXPECT_TRUE(read_http_request(nested(128)).ok());
  // 129 is the first depth refused. The text before the arrays is 53 characters long and 128
  // brackets follow, so the bracket that opens level 129 stands at column 53 + 128 = 181.
  auto deep = read_http_request(nested(129));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column 181");
}

TEST(Records, StringsAreUnescaped) {
  auto r = read_http_request(R"({"method":"G\u0045T","url":"\ud83d\ude00\n","body":{"mode":"none"}})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->method, "GET");
  EXPECT_EQ(r->url, "\xF0\x9F\x98\x80\n");
  // The method is valid and only there to shift the column. Positions count characters as written,
  // escapes included: the method's string takes 12 columns with its quotes, which puts the faulty
  // 5 at 53. Counting unescaped characters would give 50.
  auto quoted = read_http_request(R"({"method":"a\"b\\c\td","body":{"mode":"none"},"url":5})");
  EXPECT_EQ(quoted.error(), "invalid type: integer `5`, expected a string at line 1 column 53");
  auto shown = read_http_request(R"({"method":"GET","url":"u","body":{"mode":"none"},"timeout_ms":"a\"b\\c\td"})");
  EXPECT_EQ(shown.error(), "invalid type: string \"a\\\"b\\\\c\\td\", expected u64 at line 1 column 74");
}

// --- writers ------------------------------------------------------------------------

HttpResponse sample() {
  // Fills what a text response carries and leaves body_base64 and truncated alone, so the expected
  // outputs also show their defaults, null and false.
  HttpResponse r;
  r.status = 200;
  r.status_text = "OK";
  // The second header value holds a quote, a backslash and a control byte, three characters a JSON
  // string cannot hold unescaped.
  r.headers = {{"content-type", "text/plain"}, {"x-q", "a\"b\\\x01"}};
  r.content_type = "text/plain";
  r.is_text = true;
  r.body = "h\xC3\xA9llo\n";
  // Matches the body in bytes, not characters: h, two bytes for the accented letter, l, l, o and
  // the newline make 7.
  r.size = 7;
  r.time_ms = 12;
  r.final_url = "http://127.0.0.1/";
  r.remote_ip = "127.0.0.1";
  return r;
}

TEST(ResponseWriter, TextFormKeepsFieldOrder) {
  EXPECT_EQ(write_http_response(sample()),
            "{\"status\":200,\"status_text\":\"OK\",\"headers\":[{\"key\":\"content-type\",\"value\":\"text/plain\"},"
            "{\"key\":\"x-q\",\"value\":\"a\\\"b\\\\\\u0001\"}],\"content_type\":\"text/plain\",\"is_text\":true,"
            "\"body\":\"h\xC3\xA9llo\\n\",\"body_base64\":null,\"size\":7,\"truncated\":false,\"time_ms\":12,"
            "\"final_url\":\"http://127.0.0.1/\",\"remote_ip\":\"127.0.0.1\"}");
}

TEST(ResponseWriter, AbsentValuesAreNull) {
  HttpResponse r;
  r.status = 204;
  // An empty string is a present value and is written as "", whereas the body, which is never set,
  // is written as null.
  r.body_base64 = "";
  r.final_url = "http://x/";
  // 2^70 is 1180591620717411303424, too large for 64 bits, and must be written out in full digits
  // without rounding or an exponent. The cast comes before the shift because shifting a plain int
  // by 70 is undefined.
  r.time_ms = static_cast<unsigned __int128>(1) << 70;
  EXPECT_EQ(write_http_response(r),
            "{\"status\":204,\"status_text\":\"\",\"headers\":[],\"content_type\":null,\"is_text\":false,"
            "\"body\":null,\"body_base64\":\"\",\"size\":0,\"truncated\":false,\"time_ms\":1180591620717411303424,"
            "\"final_url\":\"http://x/\",\"remote_ip\":null}");
}

TEST(ResponseWriter, ValueFormSortsMembersByName) {
  // The members and values equal those of the text form, but dump() lists them by name, so "body"
  // comes first and "truncated" last.
  EXPECT_EQ(write_http_response_value(sample()).dump(),
            "{\"body\":\"h\xC3\xA9llo\\n\",\"body_base64\":null,\"content_type\":\"text/plain\","
            "\"final_url\":\"http://127.0.0.1/\",\"headers\":[{\"key\":\"content-type\",\"value\":\"text/plain\"},"
            "{\"key\":\"x-q\",\"value\":\"a\\\"b\\\\\\u0001\"}],\"is_text\":true,\"remote_ip\":\"127.0.0.1\","
            "\"size\":7,\"status\":200,\"status_text\":\"OK\",\"time_ms\":12,\"truncated\":false}");
}

TEST(ResponseWriter, TextFormParsesBackToTheValueForm) {
  // Ties the two writers together: a member added to or changed in only one of them fails here.
  // Objects are compared by content, so the differing order does not matter. The sample's time of
  // 12 parses back exactly, while a number such as 2^70 would come back from nlohmann's parse as
  // floating point.
  EXPECT_EQ(nlohmann::json::parse(write_http_response(sample())), write_http_response_value(sample()));
}

}  // namespace
}  // namespace velmora
