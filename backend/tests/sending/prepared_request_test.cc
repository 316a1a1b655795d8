// Preparing a send from the client's records: the prepared record's exact shape, every body
// mode, header injection refused, the authorisation applied, the viewer's masked copy, and a
// cloud send with an uploaded file signed and sent to a loopback server.
#include <gtest/gtest.h>

#include "base/ascii.h"
#include "base/base64.h"
#include "outbound/auth/codecs.h"
#include "outbound/auth/crypto.h"
#include "sending/hand_off.h"
#include "sending/prepared_request.h"
#include "sending/request_views.h"
#include "support/loopback_servers.h"

namespace velmora::backend::sending {
namespace {

using nlohmann::json;

// A row is live unless `enabled` is false; the tests pass false to show that such a row is dropped
// before its variables are looked at. The file rows of the form tests add a "type" field to what
// this returns.
json row(std::string key, std::string value, bool enabled = true) {
  return {{"key", std::move(key)}, {"value", std::move(value)}, {"description", ""}, {"enabled", enabled}};
}

// The lower-case method and the stray `params` row are deliberate: the record must answer "POST",
// and its URL must keep page=2 from the text of the URL, so the row saying page=9 must not be
// merged in.
json request_with(json body, json headers = json::array(), std::string url = "https://{{host}}/v1/items?page=2") {
  return {{"method", "post"},
          {"url", std::move(url)},
          {"params", json::array({row("page", "9")})},
          {"headers", std::move(headers)},
          {"body", std::move(body)}};
}

// Also the starting point for the other body modes: a test overwrites "mode" and fills that mode's
// own field, while the rest stay present but empty, as in a whole body record.
json raw_body(std::string text) {
  return {{"mode", "raw"},
          {"raw", std::move(text)},
          {"language", "json"},
          {"formData", json::array()},
          {"urlencoded", json::array()},
          {"graphql", {{"query", ""}, {"variables", ""}}}};
}

json none_auth() { return {{"type", "none"}}; }

// The second member, true for `apiToken` alone, marks a withheld secret: its real value goes into
// what is sent and a mask into what is shown. `host` and `id` are plain, so using them leaves a
// prepared request unmasked.
Sources sources() {
  Sources s;
  s.environment = {{"host", {"api.example.com"}}, {"id", {"42"}}, {"apiToken", {"s3cr3t-token", true}}};
  return s;
}

// Keeps one set of variables and send values for the whole test, so repeated prepares differ only
// in what the test changes in between, mostly by adding to `sources_.environment`. A null `files`
// means that the uploads are not at hand.
struct Fixture {
  Sources sources_ = sources();
  SendValues values = SendValues::fresh();
  Result<Prepared> prepare(const json& request, const json& auth, const Files* files = nullptr) {
    // The namespace is spelled out because the member function of the same name hides the free one
    // here.
    return sending::prepare({request, auth, sources_, values, files});
  }
};

TEST(PreparedRequest, TheRecordRequestPrepareAnswers) {
  // The disabled header holds a variable nobody defines, yet "unresolved" is expected to be empty:
  // a row that is off is not scanned for names. The row whose name is only spaces is dropped as
  // well, which leaves Accept and the added Content-Type.
  Fixture f;
  auto p = f.prepare(request_with(raw_body("{\"id\": {{id}}}"),
                                  json::array({row("Accept", "application/json"), row("X-Off", "{{unknown}}", false),
                                               row("  ", "blank names are skipped")})),
                     none_auth());
  ASSERT_TRUE(p) << p.error();
  // An ordered_json object compares its members in sequence, so this pins the order of the keys as
  // well as their values.
  EXPECT_EQ(prepared_json(*p), nlohmann::ordered_json::parse(R"({
    "method": "POST",
    "url": "https://api.example.com/v1/items?page=2",
    "headers": [{"key": "Accept", "value": "application/json"}, {"key": "Content-Type", "value": "application/json"}],
    "body": {"mode": "raw", "content": "{\"id\": 42}"},
    "masked": false,
    "curl_auth": null,
    "unresolved": [],
    "auth_error": null
  })"));
  // The sent record holds the body as one plain string, where the prepared record holds an object
  // with its mode.
  EXPECT_EQ(sent_json(*p)["body"], "{\"id\": 42}");
  EXPECT_EQ(*p->body_bytes, "{\"id\": 42}");
}

TEST(PreparedRequest, EveryBodyMode) {
  Fixture f;
  json urlencoded = raw_body("");
  urlencoded["mode"] = "urlencoded";
  // The middle row is off and must leave no trace, and the last shows that field values are
  // filled: {{id}} becomes 42.
  urlencoded["urlencoded"] = json::array({row("q", "a b&c"), row("off", "x", false), row("id", "{{id}}")});
  auto u = f.prepare(request_with(urlencoded), none_auth());
  ASSERT_TRUE(u) << u.error();
  // Fields are listed as the user wrote them, not yet encoded; the encoding shows only in the sent
  // body below.
  EXPECT_EQ(prepared_json(*u)["body"],
            nlohmann::ordered_json::parse(
                R"({"mode":"urlencoded","fields":[{"key":"q","value":"a b&c"},{"key":"id","value":"42"}]})"));
  EXPECT_EQ(prepared_json(*u)["headers"].back(),
            nlohmann::ordered_json({{"key", "Content-Type"}, {"value", "application/x-www-form-urlencoded"}}));
  // Form encoding turns the space into + and the & inside the value into %26, so "a b&c" becomes
  // a+b%26c and only the bare & parts the two fields.
  EXPECT_EQ(sent_json(*u)["body"], "q=a+b%26c&id=42");

  json form = raw_body("");
  form["mode"] = "form-data";
  json file_row = row("upload", "photo.png");
  file_row["type"] = "file";
  // The disabled row is put first so that the two ways of counting disagree: the live rows must
  // get 1 and 2, where counting only live rows would give 0 and 1.
  form["formData"] = json::array({row("off", "x", false), row("name", "{{id}}"), file_row});
  auto m = f.prepare(request_with(form), none_auth());
  ASSERT_TRUE(m) << m.error();
  // The index is the row's place in the whole list, disabled rows counted: files are "file_<index>".
  EXPECT_EQ(prepared_json(*m)["body"], nlohmann::ordered_json::parse(R"({"mode":"form-data","parts":[
      {"key":"name","value":"42","type":"text","index":1},
      {"key":"upload","value":"photo.png","type":"file","index":2}]})"));
  // No uploads were passed, so the form cannot be put together here: there are no bytes to hold
  // and the sent record has null for its body.
  EXPECT_FALSE(m->body_bytes) << "made by the sender on this computer";
  EXPECT_TRUE(sent_json(*m)["body"].is_null());

  json binary = raw_body("");
  binary["mode"] = "binary";
  // A binary body prepared without its upload is still a success; the record then carries the mode
  // and nothing else.
  EXPECT_EQ(prepared_json(*f.prepare(request_with(binary), none_auth()))["body"],
            nlohmann::ordered_json({{"mode", "binary"}}));
  // The raw text is left in place to show that the mode decides: with "none" it reaches neither
  // the record nor the bytes.
  json none = raw_body("ignored");
  none["mode"] = "none";
  auto n = f.prepare(request_with(none), none_auth());
  EXPECT_EQ(prepared_json(*n)["body"], nlohmann::ordered_json({{"mode", "none"}}));
  EXPECT_FALSE(n->body_bytes);
}

// A raw body goes out labelled as the Code dialog shows it: its language's type, unless the
// user gave a Content-Type of their own.
TEST(PreparedRequest, ARawBodyCarriesItsLanguagesContentType) {
  struct Case {
    std::string_view name;
    json language;  // null: the body has none
    std::string text;
    json headers;
    // The whole list is compared, in order and with the case of names kept, so a second
    // Content-Type added beside the user's own would fail the case.
    std::vector<std::string> want;  // the prepared headers, "name: value"
  };
  const Case cases[] = {
      {"json", "json", "{}", json::array(), {"Content-Type: application/json"}},
      {"text", "text", "hi", json::array(), {"Content-Type: text/plain"}},
      {"xml", "xml", "<a/>", json::array(), {"Content-Type: application/xml"}},
      {"html", "html", "<p>", json::array(), {"Content-Type: text/html"}},
      {"javascript", "javascript", "x()", json::array(), {"Content-Type: application/javascript"}},
      {"a language of no table is text", "yaml", "a: 1", json::array(), {"Content-Type: text/plain"}},
      {"no language is the model's default, JSON", nullptr, "{}", json::array(), {"Content-Type: application/json"}},
      {"a variable body counts as written", "json", "{{id}}", json::array(), {"Content-Type: application/json"}},
      {"an empty body carries none", "json", "", json::array(), {}},
      {"the user's own, in lower case, is the only one",
       "json",
       "{}",
       json::array({row("content-type", "application/vnd.api+json")}),
       {"content-type: application/vnd.api+json"}},
      {"the user's own, in upper case",
       "xml",
       "<a/>",
       json::array({row("CONTENT-TYPE", "text/xml")}),
       {"CONTENT-TYPE: text/xml"}},
      {"the user's own, through a variable",
       "json",
       "{}",
       json::array({row("Content-Type", "{{id}}/x")}),
       {"Content-Type: 42/x"}},
      {"a disabled one does not count",
       "json",
       "{}",
       json::array({row("Content-Type", "text/csv", false), row("Accept", "*/*")}),
       {"Accept: */*", "Content-Type: application/json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    Fixture f;
    json body = raw_body(c.text);
    // A null language stands for a body record without the field, so the key is removed instead of
    // being set to null.
    if (c.language.is_null()) {
      body.erase("language");
    } else {
      body["language"] = c.language;
    }
    auto p = f.prepare(request_with(body, c.headers), none_auth());
    ASSERT_TRUE(p) << p.error();
    // Held in a variable because the loop walks a part of it: a reference into a temporary record
    // would dangle once the range expression was done.
    const auto record = prepared_json(*p);
    std::vector<std::string> got;
    for (const auto& h : record["headers"]) {
      got.push_back(h["key"].get<std::string>() + ": " + h["value"].get<std::string>());
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST(PreparedRequest, GraphQlBecomesARawJsonBody) {
  Fixture f;
  json graphql = raw_body("");
  graphql["mode"] = "graphql";
  // The variables text is not JSON as written; it becomes so only when {{id}} is replaced by 42.
  // Filling therefore has to come before parsing, and the id ends up as a number, not a string.
  graphql["graphql"] = {{"query", "query Item($id: ID!) { item(id: $id) { name } }"},
                        {"variables", "{\"id\": {{id}}}"}};
  auto g = f.prepare(request_with(graphql), none_auth());
  ASSERT_TRUE(g) << g.error();
  const auto record = prepared_json(*g);
  EXPECT_EQ(record["body"]["mode"], "raw");
  EXPECT_EQ(record["body"]["content"],
            "{\"query\":\"query Item($id: ID!) { item(id: $id) { name } }\",\"variables\":{\"id\":42}}");
  EXPECT_EQ(record["headers"], nlohmann::ordered_json::parse(R"([{"key":"Content-Type","value":"application/json"}])"));

  // Variables of nothing but spaces count as an empty object, not as broken JSON.
  graphql["graphql"]["variables"] = "  ";
  auto blank =
      f.prepare(request_with(graphql, json::array({row("content-type", "application/graphql+json")})), none_auth());
  EXPECT_EQ(prepared_json(*blank)["body"]["content"],
            "{\"query\":\"query Item($id: ID!) { item(id: $id) { name } }\",\"variables\":{}}");
  EXPECT_EQ(prepared_json(*blank)["headers"].size(), 1u) << "a given Content-Type is kept";

  // With {{later}} unfilled this text is not JSON either, but the missing name is what the user
  // can act on, so the prepare succeeds and lists it in place of the JSON error tested next.
  graphql["graphql"]["variables"] = "{\"id\": {{later}}}";
  auto unfilled = f.prepare(request_with(graphql), none_auth());
  ASSERT_TRUE(unfilled) << "unfilled names are reported, not refused";
  EXPECT_EQ(unfilled->unresolved, std::vector<std::string>{"later"});

  // No placeholder is left to blame here: the unquoted key alone makes the text invalid, and the
  // prepare as a whole fails.
  graphql["graphql"]["variables"] = "{id: 1}";
  auto invalid = f.prepare(request_with(graphql), none_auth());
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "The GraphQL variables are not valid JSON.");
}

TEST(PreparedRequest, HeadersThatWouldAddLinesOfTheirOwnAreRefused) {
  Fixture f;
  // The header rows below look harmless as written; the line breaks arrive with the variables.
  // Names and values must therefore be checked after filling, or a value could start a header line
  // of its own.
  f.sources_.environment["crlf"] = {"x\r\nX-Injected: 1"};
  // The length is given because a string built from the bare literal would end at the NUL and hold
  // just "a".
  f.sources_.environment["nul"] = {std::string("a\0b", 3)};
  f.sources_.environment["secretLine"] = {"s\nX-Evil: 1", true};
  struct Case {
    std::string_view name;
    json headers;
    std::string error;
  };
  const Case cases[] = {
      {"CR LF in a value", json::array({row("X-Trace", "{{crlf}}")}),
       "The value of header \"X-Trace\" holds a line break or another control character, which cannot be sent in a "
       "header."},
      {"NUL in a value", json::array({row("X-Trace", "{{nul}}")}),
       "The value of header \"X-Trace\" holds a line break or another control character, which cannot be sent in a "
       "header."},
      {"CR LF in a name", json::array({row("X-{{crlf}}", "v")}),
       "\"X-x\\r\\nX-Injected: 1\" is not a valid header name: a header name holds only letters, digits and "
       "!#$%&'*+-.^_`|~."},
      {"space in a name", json::array({row("Bad Name", "v")}),
       "\"Bad Name\" is not a valid header name: a header name holds only letters, digits and !#$%&'*+-.^_`|~."},
      {"a withheld secret is never echoed", json::array({row("X-{{secretLine}}", "v")}),
       "\"X-••••••\" is not a valid header name: a header name holds only letters, digits and !#$%&'*+-.^_`|~."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    auto p = f.prepare(request_with(raw_body(""), c.headers), none_auth());
    // A bad header of the user's own fails the whole prepare. The message gives the header's name
    // but not the offending value, writes a line break in a name as \r\n, and puts the mask where
    // a withheld secret was.
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error(), c.error);
  }
  auto tab = f.prepare(request_with(raw_body(""), json::array({row("X-Tab", "a\tb")})), none_auth());
  EXPECT_TRUE(tab) << "a tab is allowed in a value";
}

TEST(PreparedRequest, TheAuthorisationIsAppliedOverTheFilledRequest) {
  Fixture f;
  // The token is filled first, giving "42-tok". The request already has an "authorization" header
  // in lower case, and it must be replaced whatever its case: one header is expected, not two.
  json bearer = {{"type", "bearer"}, {"bearer", {{"token", "{{id}}-tok"}}}};
  auto b = f.prepare(request_with(raw_body(""), json::array({row("authorization", "Basic old")})), bearer);
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(prepared_json(*b)["headers"],
            nlohmann::ordered_json::parse(R"([{"key":"Authorization","value":"Bearer 42-tok"}])"));

  // The key goes in after the existing query and before the fragment; behind #frag it would not
  // reach the server. Name and value are percent-encoded, so the space becomes %20 and the &
  // becomes %26.
  json apikey = {{"type", "apikey"}, {"apikey", {{"key", "api key"}, {"value", "v&1"}, {"in", "query"}}}};
  auto q = f.prepare(request_with(raw_body(""), json::array(), "https://{{host}}/x?a=1#frag"), apikey);
  EXPECT_EQ(q->request.url, "https://api.example.com/x?a=1&api%20key=v%261#frag");

  // Unlike a bad header of the user's own, a bad authorisation does not fail the prepare: the
  // request comes back without it and the reason stands in `auth_error`.
  f.sources_.environment["lines"] = {"a\r\nb"};
  json broken = {{"type", "bearer"}, {"bearer", {{"token", "{{lines}}"}}}};
  auto refused = f.prepare(request_with(raw_body("")), broken);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->auth_error,
            "The value of authorization header \"Authorization\" holds a line break or another "
            "control character, which cannot be sent in a header.");
  EXPECT_TRUE(refused->request.headers.empty()) << "a refused authorisation adds nothing";

  json unknown = {{"type", "hawk"}};
  EXPECT_EQ(f.prepare(request_with(raw_body("")), unknown)->auth_error,
            "The authorization type \"hawk\" is not known, so no authorization was added.");

  // A digest answer depends on a challenge from the server, so no finished header can be prepared.
  // The record names the scheme in "curl_auth", and the outbound request carries the scheme and
  // the user name for the sender to answer with.
  json digest = {{"type", "digest"}, {"digest", {{"username", "Mufasa"}, {"password", "Circle of Life"}}}};
  auto d = f.prepare(request_with(raw_body("")), digest);
  EXPECT_EQ(prepared_json(*d)["curl_auth"], "digest");
  const outbound::Request out = outbound_request(*d);
  EXPECT_EQ(out.server_auth, outbound::ServerAuth::Digest);
  EXPECT_EQ(out.username, "Mufasa");
  EXPECT_EQ(out.method, "POST");
}

TEST(PreparedRequest, UnresolvedNamesInTheClientsOrder) {
  Fixture f;
  json auth = {{"type", "bearer"}, {"bearer", {{"token", "{{authName}}"}}}};
  // {{urlName}} stands in both the URL and the body but is reported once, at its first place. The
  // order is URL, headers, authorisation, body, so the body's name comes last although the
  // authorisation is a separate argument.
  auto p = f.prepare(request_with(raw_body("{{bodyName}} {{urlName}}"), json::array({row("X-A", "{{headerName}}")}),
                                  "https://{{urlName}}/"),
                     auth);
  EXPECT_EQ(p->unresolved, (std::vector<std::string>{"urlName", "headerName", "authName", "bodyName"}));
  // A name without a value stays in the text as written, braces and all, and is not replaced by
  // nothing.
  EXPECT_EQ(p->request.url, "https://{{urlName}}/");
  // Preparing reports what is missing and this separate check refuses it, so a preview can still
  // be shown for a request that cannot be sent yet.
  const auto sendable = check_sendable(*p);
  ASSERT_FALSE(sendable);
  EXPECT_EQ(sendable.error().code, "unresolved_variables");
  EXPECT_EQ(sendable.error().message,
            "These variables have no value yet: {{urlName}}, {{headerName}}, {{authName}}, "
            "{{bodyName}}. Add them to an environment and select it.");

  // With no unresolved names, the error of the authorisation is what stops the send.
  json unknown = {{"type", "hawk"}};
  auto auth_only = f.prepare(request_with(raw_body("")), unknown);
  EXPECT_EQ(check_sendable(*auth_only).error().code, "auth_error");
  EXPECT_TRUE(check_sendable(*f.prepare(request_with(raw_body("")), none_auth())));
}

TEST(PreparedRequest, SignatureBuilderPlaceholdersAreNeverUnresolved) {
  Fixture f;
  // These names belong to the signature builder, not to the environment. {{signature}} cannot have
  // a value inside the text it is computed from, so there it stays as literal text, while in the
  // output row it is replaced by the result.
  json auth = {{"type", "signature"},
               {"signature",
                {{"algorithm", "hmac-sha256"},
                 {"secret", "k"},
                 {"stringToSign", "{{method}}{{path}}{{body}}{{signature}}"},
                 {"outputs", json::array({{{"key", "X-Sig"}, {"value", "{{signature}}"}, {"enabled", true}}})}}}};
  auto p = f.prepare(request_with(raw_body("{\"a\":1}")), auth);
  ASSERT_TRUE(p) << p.error();
  EXPECT_TRUE(p->unresolved.empty());
  // The path is signed without its query: the URL ends in /v1/items?page=2, but only /v1/items
  // appears between the method and the body.
  EXPECT_EQ(p->auth_debug["string_to_sign"], "POST/v1/items{\"a\":1}{{signature}}");
  EXPECT_EQ(auth::header_value(p->request.headers, "X-Sig"),
            hex_encode(auth::hmac(auth::Digest::Sha256, "k", "POST/v1/items{\"a\":1}{{signature}}")));
}

TEST(PreparedRequest, TheSameSendValuesGiveTheSameSignatures) {
  Fixture f;
  json auth = {{"type", "oauth1"}, {"oauth1", {{"consumerKey", "ck"}, {"consumerSecret", "cs"}}}};
  // {{$guid}} and the OAuth 1 nonce and timestamp would differ from one prepare to the next if
  // they were made anew; equal results show that they come from the send values.
  json request = request_with(raw_body("{{$guid}}"));
  auto first = f.prepare(request, auth);
  // The values go through text and back, as when carried between two requests, so anything lost in
  // their JSON form would change the signature or the body below.
  const SendValues carried = *SendValues::from_json(nlohmann::json::parse(f.values.to_json().dump()));
  Sources s = sources();
  auto again = sending::prepare({request, auth, s, carried, nullptr});
  // The body's Content-Type, then the signed Authorization.
  ASSERT_EQ(first->request.headers.size(), 2u);
  ASSERT_EQ(again->request.headers.size(), 2u);
  EXPECT_EQ(first->request.headers[1].value, again->request.headers[1].value);
  EXPECT_EQ(first->request.body.content, again->request.body.content);
}

TEST(PreparedRequest, AViewerSeesMasksWhereWithheldSecretsWent) {
  Fixture f;
  // The same secret is put in the URL, a header and the body, so that each place has to be masked
  // on its own.
  json bearer = {{"type", "bearer"}, {"bearer", {{"token", "{{apiToken}}"}}}};
  auto p = f.prepare(request_with(raw_body("token={{apiToken}}"), json::array(), "https://{{host}}/?t={{apiToken}}"),
                     bearer);
  ASSERT_TRUE(p) << p.error();
  EXPECT_TRUE(p->masked);
  // The request itself keeps the clear value, since it is what gets sent; only the records made
  // from it for showing are masked.
  EXPECT_EQ(p->request.url, "https://api.example.com/?t=s3cr3t-token");
  // After the body's Content-Type.
  EXPECT_EQ(p->request.headers[1].value, "Bearer s3cr3t-token");
  const auto shown = prepared_json(*p);
  EXPECT_EQ(shown["url"], "https://api.example.com/?t=••••••");
  // A bearer token goes into the header as it is, so only that part is hidden and the word Bearer
  // stays readable. Computed values, tested further down, are hidden whole.
  EXPECT_EQ(shown["headers"][1]["value"], "Bearer ••••••");
  EXPECT_EQ(shown["body"]["content"], "token=••••••");
  EXPECT_EQ(shown["masked"], true);
  // The whole text is searched, so a leak in any field of the sent record fails the test, not just
  // in the fields looked at above.
  EXPECT_EQ(sent_json(*p).dump().find("s3cr3t"), std::string::npos);
  EXPECT_EQ(outbound_request(*p).headers[1].value, "Bearer s3cr3t-token") << "the cloud sends the real value";

  // A computed value is hidden whole, and the preview's values show the mask.
  for (json auth : {json{{"type", "basic"}, {"basic", {{"username", "u"}, {"password", "{{apiToken}}"}}}},
                    json{{"type", "signature"},
                         {"signature", {{"secret", "{{apiToken}}"}, {"stringToSign", "{{apiToken}}:{{path}}"}}}},
                    json{{"type", "jwt"}, {"jwt", {{"secret", "k"}, {"payload", "{\"t\": \"{{apiToken}}\"}"}}}}}) {
    SCOPED_TRACE(auth["type"].get<std::string>());
    auto q = f.prepare(request_with(raw_body("")), auth);
    ASSERT_TRUE(q) << q.error();
    ASSERT_FALSE(q->auth_error) << *q->auth_error;
    const std::string view = prepared_json(*q).dump();
    EXPECT_EQ(view.find("s3cr3t"), std::string::npos) << view;
    // Encoding hides the secret from a plain search: a token's payload is only base64url and
    // anyone can decode it. This looks for the payload in that form.
    EXPECT_EQ(view.find(auth::base64url("{\"t\":\"s3cr3t-token\"}")), std::string::npos);
    // The empty body adds no Content-Type, so the headers seen here are just the ones the
    // authorisation made.
    for (const Pair& h : q->view().headers) EXPECT_EQ(h.value, "••••••");
  }

  // Without a withheld value there is no second copy.
  auto plain = f.prepare(request_with(raw_body("{{id}}")), none_auth());
  EXPECT_FALSE(plain->masked);
  // `shown` stays empty when nothing was withheld, so code that reads it has to allow for that.
  EXPECT_FALSE(plain->shown);
}

TEST(PreparedRequest, ABodySignatureOverFormDataNeedsTheUploads) {
  Fixture f;
  json form = raw_body("");
  form["mode"] = "form-data";
  json file_row = row("upload", "notes.txt");
  file_row["type"] = "file";
  form["formData"] = json::array({row("title", "{{id}}"), file_row});
  json auth = {{"type", "signature"}, {"signature", {{"secret", "k"}, {"stringToSign", "{{bodySha256}}"}}}};

  // The signature covers the hash of the body's bytes, and those do not exist until the form is
  // made with its files. The prepare still succeeds, with the reason in `auth_error`.
  auto local = f.prepare(request_with(form), auth);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->auth_error,
            "This signature covers the request body, and a form-data or file body is only made from its files "
            "when the request is sent: it is signed then.");

  // The upload is found by its row's index: the title is row 0 and the file row 1, hence "file_1".
  Files files = {{"file_1", {"notes.txt", "text/plain", "hello file"}}};
  auto cloud = f.prepare(request_with(form), auth, &files);
  ASSERT_TRUE(cloud) << cloud.error();
  ASSERT_FALSE(cloud->auth_error) << *cloud->auth_error;
  ASSERT_TRUE(cloud->body_bytes);
  EXPECT_NE(cloud->body_bytes->find("hello file"), std::string::npos);
  const auto type = auth::header_value(cloud->request.headers, "content-type");
  ASSERT_TRUE(type);
  EXPECT_TRUE(type->starts_with("multipart/form-data; boundary="));
  // The expected value is worked out from the bytes the prepare returned: their SHA-256 in hex is
  // the text to sign, and its HMAC with "k" is the header. Making the form again after signing,
  // with another boundary, would break the match.
  EXPECT_EQ(auth::header_value(cloud->request.headers, "X-Signature"),
            hex_encode(auth::hmac(auth::Digest::Sha256, "k",
                                  hex_encode(auth::digest(auth::Digest::Sha256, *cloud->body_bytes)))));
}

// With the uploads at hand, the prepare answers a form's bytes as made and signed here, so
// that the sender on this computer sends them as they are; never in a masked copy.
TEST(PreparedRequest, AFormMadeFromTheUploadsIsAnsweredAsItsBytes) {
  Fixture f;
  json form = raw_body("");
  form["mode"] = "form-data";
  json file_row = row("upload", "notes.txt");
  file_row["type"] = "file";
  form["formData"] = json::array({row("title", "{{id}}"), file_row});
  Files files = {{"file_1", {"notes.txt", "text/plain", "hello file"}}};
  auto p = f.prepare(request_with(form), none_auth(), &files);
  ASSERT_TRUE(p) << p.error();
  const auto record = prepared_json(*p);
  ASSERT_TRUE(record["body"].contains("content_base64"));
  // JSON strings cannot hold arbitrary bytes, so the form travels as base64 and must decode to
  // exactly what was made here.
  EXPECT_EQ(*base64::decode(record["body"]["content_base64"].get<std::string>()), *p->body_bytes);
  EXPECT_EQ(record["body"]["parts"].size(), 2u);
  const std::string type = record["headers"].back()["value"];
  // The 9 is the length of "boundary=". A multipart body opens with two dashes and the boundary,
  // so this ties the header to the bytes: with different boundaries the receiver could not split
  // the form.
  EXPECT_TRUE(p->body_bytes->starts_with("--" + type.substr(type.find("boundary=") + 9) + "\r\n")) << type;

  // The uploads are passed again, so the missing bytes in the next record are due to the mask and
  // not to a form that could not be made.
  form["formData"] = json::array({row("title", "{{apiToken}}")});
  auto masked = f.prepare(request_with(form), none_auth(), &files);
  ASSERT_TRUE(masked && masked->masked);
  EXPECT_FALSE(prepared_json(*masked)["body"].contains("content_base64")) << "the bytes hold the clear secret";
  EXPECT_FALSE(prepared_json(*f.prepare(request_with(form), none_auth()))["body"].contains("content_base64"))
      << "without the uploads the form is made on this computer";
}

TEST(PreparedRequest, TheTokenFetchFillsItsSettingsFromTheEnvironment) {
  Fixture f;
  // No grant type and no secret are given: the body must fall back to client_credentials and leave
  // client_secret out, not send it empty. With "body" as `clientAuth`, the client id goes in the
  // form.
  json oauth2 = {{"accessTokenUrl", "https://{{host}}/token"}, {"clientId", "{{id}}"}, {"clientAuth", "body"}};
  auto call = prepare_token_request(oauth2, f.sources_, f.values);
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->request.url, "https://api.example.com/token");
  EXPECT_EQ(*call->request.body, "grant_type=client_credentials&client_id=42");
  EXPECT_FALSE(call->withheld);
  oauth2["clientSecret"] = "{{apiToken}}";
  call = prepare_token_request(oauth2, f.sources_, f.values);
  ASSERT_TRUE(call) << call.error();
  // `withheld` turns true only once a withheld variable has been used, here as the client secret.
  EXPECT_TRUE(call->withheld);
  // A token request has no preview to report into, so a missing name is an error at once, where
  // preparing a send would succeed and list it.
  oauth2["scope"] = "{{scopes}}";
  EXPECT_EQ(prepare_token_request(oauth2, f.sources_, f.values).error(),
            "These variables have no value yet: {{scopes}}. Add them to an environment and select it.");
}

TEST(PreparedRequest, ACloudSendGoesOutAsPrepared) {
  using velmora::testing::RawServer;
  using velmora::testing::WireRequest;
  RawServer server([](int fd, RawServer& s) {
    WireRequest req;
    // The loop answers as many requests as the connection brings; Content-Length matches the two
    // bytes of "ok", so the client knows where the answer ends without the connection closing.
    while (velmora::testing::read_request(fd, req)) {
      s.record(req);
      velmora::testing::send_all(fd, "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok");
      // Cleared so that nothing of one request is left in the next one read.
      req = {};
    }
  });
  Fixture f;
  // The server's address is known only once it runs. It ends in a slash here, so "{{base}}upload"
  // gives the path /upload.
  f.sources_.environment["base"] = {server.url("/")};
  json binary = raw_body("");
  binary["mode"] = "binary";
  json auth = {{"type", "awsv4"},
               {"awsv4", {{"accessKey", "AKID"}, {"secretKey", "secret"}, {"region", "eu-west-1"}, {"service", "s3"}}}};
  // The length is needed because the first byte is NUL: without it the string would be empty. The
  // bytes are three escapes, a space and six letters, 10 in all, and the space also ends the \xff
  // escape, which would otherwise take in the b.
  const std::string bytes("\x00\x01\xff binary", 10);
  // A binary body has a single upload, filed under "binary" and not under a row index.
  Files files = {{"binary", {"blob.bin", "application/octet-stream", bytes}}};
  auto p =
      f.prepare(request_with(binary, json::array({row("Content-Type", "application/octet-stream")}), "{{base}}upload"),
                auth, &files);
  ASSERT_TRUE(p) << p.error();
  ASSERT_FALSE(p->auth_error) << *p->auth_error;
  // The test server listens on loopback, so the policy for targets is opened for this one send.
  outbound::TargetPolicy tests;
  tests.allow_loopback = true;
  outbound::Outcome o = outbound::send(outbound_request(*p), tests);
  ASSERT_TRUE(o) << o.error().message;
  EXPECT_EQ(o->http.status, 201);
  // `at` throws when nothing was recorded, which fails the test plainly where [] would read past
  // the end.
  const WireRequest got = server.requests().at(0);
  EXPECT_EQ(got.request_line(), "POST /upload HTTP/1.1");
  EXPECT_EQ(got.body, bytes);
  // The hash is checked against the original bytes and the body received was compared with them
  // too, so what was signed is what went over the wire, NUL and 0xff included.
  EXPECT_EQ(got.header("x-amz-content-sha256"), hex_encode(auth::digest(auth::Digest::Sha256, bytes)));
  EXPECT_TRUE(got.header("authorization").starts_with("AWS4-HMAC-SHA256 Credential=AKID/"));
}

}  // namespace
}  // namespace velmora::backend::sending
