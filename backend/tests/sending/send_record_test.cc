// The records a send leaves: the outcome's shape, a stopped send, and the history entry of
// a cloud send and of a local send's report, with the report's shapes refused and the
// body cap.
#include <gtest/gtest.h>

#include "sending/limits.h"
#include "sending/send_record.h"

namespace velmora::backend::sending {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Builds the smallest request that prepare accepts, with no variables and no auth. The method is
// given in lower case on purpose: the tests below expect "GET", so they also cover its
// upper-casing. The sources and values are static, so every call in this file shares one set.
Prepared prepared_get(std::string url = "https://api.example.com/v1") {
  static const Sources sources;
  static const SendValues values = SendValues::fresh();
  const json request = {{"method", "get"}, {"url", std::move(url)}, {"headers", json::array()}};
  auto p = prepare({request, json{{"type", "none"}}, sources, values, nullptr});
  EXPECT_TRUE(p) << p.error();
  return std::move(*p);
}

TEST(SendRecord, AStoppedSendHasNoResponseNoHistoryAndTheBareRequest) {
  // Comparing dumps rather than values pins the key order of the outcome too, since ordered_json
  // keeps insertion order. A history_id of 0 stands for no entry written.
  const ordered_json outcome = stopped_outcome_json(prepared_get(), {"daily_limit", "Limit reached."}, Usage{100, 100});
  EXPECT_EQ(outcome.dump(), ordered_json::parse(R"({
    "response": null,
    "error": {"code": "daily_limit", "message": "Limit reached."},
    "sent": {"method": "GET", "url": "https://api.example.com/v1", "headers": [], "body": null},
    "history_id": 0,
    "usage": {"today": 100, "limit": 100}})")
                                .dump());
  // A missing limit is written as null; the key is not left out.
  EXPECT_EQ(usage_json(Usage{3, std::nullopt}).dump(), R"({"today":3,"limit":null})");
}

TEST(SendRecord, ACloudEntryKeepsTheResponseWithoutItsBodyInTheMeta) {
  const ordered_json response = {{"status", 201}, {"status_text", "Created"},
                                 {"body", "{}"},  {"body_base64", nullptr},
                                 {"size", 2},     {"time_ms", 12}};
  // The entry mixes two views of the request: h.request keeps the caller's JSON with {{base}}
  // unresolved, while method and url come from the prepared request.
  const HistoryRecord h = cloud_history(json{{"url", "{{base}}/v1"}}, prepared_get(), response, std::nullopt);
  EXPECT_EQ(h.method, "GET");
  EXPECT_EQ(h.url, "https://api.example.com/v1");
  EXPECT_EQ(h.request, (json{{"url", "{{base}}/v1"}}));
  EXPECT_EQ(h.status, 201);
  EXPECT_EQ(h.duration_ms, 12);
  EXPECT_EQ(h.size, 2);
  // Both body and body_base64 are left out of the meta, even though body_base64 is null here; the
  // text goes to response_body instead.
  EXPECT_EQ(h.response_meta, (json{{"status", 201}, {"status_text", "Created"}, {"size", 2}, {"time_ms", 12}}));
  EXPECT_EQ(h.response_body, "{}");
  EXPECT_EQ(h.via, "cloud");

  // With a null response the failure fills the entry: status stays empty rather than 0, the meta
  // holds only the error object, and the message is also copied to h.error.
  const HistoryRecord failed =
      cloud_history(json::object(), prepared_get(), nullptr, outbound::Failure{"send_failed", "Refused."});
  EXPECT_EQ(failed.status, std::nullopt);
  EXPECT_EQ(failed.response_meta, (json{{"error", {{"code", "send_failed"}, {"message", "Refused."}}}}));
  EXPECT_EQ(failed.error, "Refused.");
}

TEST(SendRecord, ALocalReportIsReadFieldByField) {
  const json response = {{"status", 200},
                         {"status_text", "OK"},
                         {"headers", json::array({{{"key", "Content-Type"}, {"value", "text/plain"}}})},
                         {"body", "hello"},
                         {"is_text", true},
                         {"size", 5},
                         {"time_ms", 7},
                         {"final_url", "https://api.example.com/v1"},
                         {"content_type", "text/plain"},
                         {"extra", "dropped"}};
  // The report comes from the client, so only known fields are copied: "extra" is dropped, and
  // "truncated", which the report lacks, is filled in as false.
  auto h = local_history(json::object(), prepared_get(), response, json(), "desktop");
  ASSERT_TRUE(h) << h.error();
  EXPECT_EQ(h->status, 200);
  EXPECT_EQ(h->response_body, "hello");
  EXPECT_EQ(h->via, "desktop");
  EXPECT_FALSE(h->response_meta.contains("extra"));
  EXPECT_EQ(h->response_meta["truncated"], false);

  // With is_text false the body is not stored, although the report still carries "hello" in it.
  json binary = response;
  binary["is_text"] = false;
  h = local_history(json::object(), prepared_get(), binary, json(), "agent");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->response_body, std::nullopt);

  // The reported error has a message but no code, so the meta gets the fixed code
  // "local_send_failed".
  h = local_history(json::object(), prepared_get(), json(), json{{"message", "Connection refused."}}, "agent");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->error, "Connection refused.");
  EXPECT_EQ(h->response_meta, (json{{"error", {{"code", "local_send_failed"}, {"message", "Connection refused."}}}}));

  struct Case {
    const char* name;
    const char* field;
    json value;
    const char* want;
  };
  // Each row replaces one field of the valid response above, so the refusal can only be about that
  // field.
  const Case cases[] = {
      {"status as text", "status", "200", "The response's status must be a number."},
      {"status out of range", "status", 1000, "The response's status is out of range."},
      {"negative size", "size", -1, "The response's size is out of range."},
      {"body as number", "body", 5, "The response's body must be a text."},
      {"is_text as text", "is_text", "yes", "The response's is_text must be true or false."},
      {"headers as object", "headers", json::object(),
       "The response's headers must be a list of at most 500 {key, value} rows."},
      {"a header without value", "headers", json::array({{{"key", "A"}}}),
       "Each response header must be a {key, value} row of texts."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps one bad field from leaking into the next.
    json bad = response;
    bad[c.field] = c.value;
    auto refused = local_history(json::object(), prepared_get(), bad, json(), "desktop");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.want);
  }
  // These two break the outer shapes: a response or error that is neither an object nor null is
  // refused before any field matters.
  EXPECT_EQ(local_history(json::object(), prepared_get(), "text", json(), "desktop").error(),
            "The response must be an object or null.");
  EXPECT_EQ(local_history(json::object(), prepared_get(), json(), "boom", "desktop").error(),
            "The error must be an object with a message, or null.");
}

TEST(SendRecord, ALongBodyIsCutAtACharacterBoundaryAndMarked) {
  // "é" is two bytes; one byte short of the cap, the last one would be split.
  std::string body(kMaxHistoryBody - 1, 'a');
  // The body is now kMaxHistoryBody + 3 bytes. A plain cut at the cap would keep the first byte of
  // the first "é" and leave invalid UTF-8.
  body += "éé";
  const json response = {{"status", 200}, {"body", body}, {"is_text", true}};
  auto h = local_history(json::object(), prepared_get(), response, json(), "desktop");
  ASSERT_TRUE(h) << h.error();
  // The cut steps back to the start of that character, so the stored text ends one byte under the
  // cap.
  EXPECT_EQ(h->response_body->size(), kMaxHistoryBody - 1);
  EXPECT_EQ(h->response_meta["truncated"], true);

  // A cloud send's copy is cut the same way; the body it answers is not.
  const ordered_json cloud = {{"status", 200},       {"body", body},       {"body_base64", nullptr},
                              {"size", body.size()}, {"truncated", false}, {"time_ms", 3}};
  const HistoryRecord kept = cloud_history(json::object(), prepared_get(), cloud, std::nullopt);
  EXPECT_EQ(kept.response_body, std::string(kMaxHistoryBody - 1, 'a'));
  // The response said truncated was false, as nothing was lost in receiving it; the cut made for
  // history turns the flag true in the stored meta.
  EXPECT_EQ(kept.response_meta["truncated"], true);
  // The size still counts the full body, so it can be larger than the stored text.
  EXPECT_EQ(kept.response_meta["size"], body.size());
}

}  // namespace
}  // namespace velmora::backend::sending
