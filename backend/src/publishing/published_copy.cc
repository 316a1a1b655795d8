#include "publishing/published_copy.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <utility>

#include "core/clock.h"
#include "store/environments.h"
#include "store/workspaces.h"

namespace velmora::backend {

namespace {

// Stored JSON text parsed leniently: text that is not JSON gives null, which the
// redaction leaves alone and the page shows as nothing.
nlohmann::json parsed(const std::string& text) { return nlohmann::json::parse(text, nullptr, false); }

std::string dumped(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void redact_items(std::vector<store::TreeItem>& items) {
  for (auto& item : items) {
    if (item.detail.request) {
      auto request = parsed(*item.detail.request);
      redact_request(request);
      item.detail.request = request.is_discarded() ? "{}" : dumped(request);
    }
    for (auto& example : item.examples) {
      auto headers = parsed(example.headers);
      redact_example_headers(headers);
      example.headers = headers.is_array() ? dumped(headers) : "[]";
    }
    redact_items(item.children);
  }
}

void flatten(const std::vector<store::TreeItem>& items, std::vector<DocsItemSource>& out) {
  for (const auto& item : items) {
    DocsItemSource source;
    source.id = item.detail.item.id;
    source.parent_id = item.detail.item.parent_id;
    source.type = item.detail.item.type;
    source.name = item.detail.item.name;
    source.description = item.detail.description;
    if (item.detail.request) source.request = parsed(*item.detail.request);
    for (const auto& example : item.examples) {
      source.examples.push_back(
          {example.id, example.name, example.status, example.content_type, parsed(example.headers), example.body});
    }
    out.push_back(std::move(source));
    flatten(item.children, out);
  }
}

void overlay(std::vector<PublishedVariableSource>& out, const std::vector<store::Variable>& variables) {
  for (const auto& v : variables) {
    if (!v.enabled) continue;
    PublishedVariableSource entry{v.key, v.value, v.is_secret(), true};
    auto same = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.key == v.key; });
    if (same == out.end()) {
      out.push_back(std::move(entry));
    } else {
      *same = std::move(entry);  // a later row or the environment wins, a secret one hides the name
    }
  }
}

}  // namespace

store::CollectionTree redacted_copy(store::CollectionTree tree) {
  if (tree.collection.auth) {
    auto auth = parsed(*tree.collection.auth);
    redact_auth(auth);
    tree.collection.auth = auth.is_discarded() ? std::nullopt : std::optional(dumped(auth));
  }
  tree.collection.scripts.reset();
  redact_items(tree.items);
  return tree;
}

std::optional<PublishedCollection> published_collection(Connection& db, const SecretBox& box, std::string_view token) {
  auto publication = store::publication_by_token(db, box, token);
  if (!publication) return std::nullopt;
  auto tree = store::read_collection_tree(db, publication->collection_id);
  if (!tree) return std::nullopt;
  return PublishedCollection{std::move(*publication), redacted_copy(std::move(*tree))};
}

std::vector<PublishedVariableSource> page_variables(Connection& db, const SecretBox& box, std::int64_t workspace_id,
                                                    std::optional<std::int64_t> environment_id) {
  std::vector<PublishedVariableSource> out;
  overlay(out, store::variables_of(db, box, store::globals_of(db, workspace_id)));
  if (environment_id) overlay(out, store::variables_of(db, box, *environment_id));
  return out;
}

DocsSource docs_source(Connection& db, const SecretBox& box, const store::CollectionTree& tree,
                       std::optional<std::int64_t> environment_id) {
  const auto& collection = tree.collection;
  DocsSource source;
  source.collection_name = collection.name;
  source.description = collection.description.value_or("");
  source.updated_at = display_time(collection.updated_at);
  source.auth = collection.auth ? parsed(*collection.auth) : nlohmann::json(nullptr);
  auto workspace = store::find_workspace(db, collection.workspace_id);
  source.workspace_name = workspace ? workspace->name : std::string();
  source.variables = page_variables(db, box, collection.workspace_id, environment_id);
  flatten(tree.items, source.items);
  return source;
}

}  // namespace velmora::backend
