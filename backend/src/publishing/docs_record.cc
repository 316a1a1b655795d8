/*
 * Renders a DocsSource as the JSON a documentation page reads. docs_record writes the collection's
 * head and passes each item to item_json, which passes a request's examples to example_json. The
 * audience goes down with them and decides whether the redaction runs; it works on copies of the
 * stored JSON, so the source stays unchanged.
 */
#include "publishing/docs_record.h"

namespace velmora::backend {

namespace {

nlohmann::json example_json(const DocsExampleSource& example, DocsAudience audience) {
  nlohmann::json headers = example.headers.is_array() ? example.headers : nlohmann::json::array();
  if (audience == DocsAudience::Public) redact_example_headers(headers);
  return {{"id", example.id},
          {"name", example.name},
          {"status", example.status ? nlohmann::json(*example.status) : nlohmann::json(nullptr)},
          {"content_type", example.content_type},
          {"headers", std::move(headers)},
          {"body", example.body}};
}

nlohmann::json item_json(const DocsItemSource& item, DocsAudience audience) {
  nlohmann::json out = {
      {"id", item.id},
      {"parent_id", item.parent_id ? nlohmann::json(*item.parent_id) : nlohmann::json(nullptr)},
      {"type", item.type},
      {"name", item.name},
      {"description", item.description ? nlohmann::json(*item.description) : nlohmann::json(nullptr)}};
  // A folder ends here, without the "request" and "examples" keys.
  if (item.type != "request") return out;
  // Stored JSON that is null or not an object is sent as {}, so the page can read fields from it.
  nlohmann::json request = item.request.is_object() ? item.request : nlohmann::json::object();
  if (audience == DocsAudience::Public) {
    redact_request(request);
  } else {
    // redact_request drops the scripts in the other branch, so neither audience gets them.
    request.erase("scripts");
  }
  out["request"] = std::move(request);
  auto examples = nlohmann::json::array();
  for (const auto& example : item.examples) examples.push_back(example_json(example, audience));
  out["examples"] = std::move(examples);
  return out;
}

}  // namespace

nlohmann::json docs_record(const DocsSource& source, DocsAudience audience) {
  nlohmann::json auth = source.auth.is_object() ? source.auth : nlohmann::json{{"type", "none"}};
  if (audience == DocsAudience::Public) redact_auth(auth);
  auto items = nlohmann::json::array();
  for (const auto& item : source.items) items.push_back(item_json(item, audience));
  // public_variables runs for both audiences: members do not see secret or disabled variables here
  // either.
  return {{"collection",
           {{"name", source.collection_name},
            {"description", source.description},
            {"updated_at", source.updated_at ? nlohmann::json(*source.updated_at) : nlohmann::json(nullptr)},
            {"auth", std::move(auth)}}},
          {"workspace", source.workspace_name},
          {"variables", public_variables(source.variables)},
          {"items", std::move(items)}};
}

}  // namespace velmora::backend
