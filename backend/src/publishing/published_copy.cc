/*
 * Makes the redacted and masked tree of a published collection, and the JSON record of its public
 * page. published_copy first gathers the clear secrets, from the workspace's environments and from
 * the fields the redaction will blank, then builds one SecretMask of them, and only then rewrites
 * the tree; redacting earlier would lose the texts the mask needs. published_collection and
 * public_record_text both go through it. The second then runs docs_source on the copied tree and
 * masks what that reads anew from the database.
 */
#include "publishing/published_copy.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "core/clock.h"
#include "store/current_values.h"
#include "store/environments.h"
#include "store/workspaces.h"

namespace velmora::backend {

namespace {

// Stored JSON text parsed leniently: text that is not JSON gives null, which the
// redaction leaves alone and the page shows as nothing.
nlohmann::json parsed(const std::string& text) { return nlohmann::json::parse(text, nullptr, false); }

// Bytes that are not valid UTF-8 come out as U+FFFD; the default handler would throw on them and
// the page would fail. The -1 keeps the JSON on one line.
std::string dumped(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::string> masked(std::optional<std::string> text, const SecretMask& mask) {
  if (text) text = mask.masked(std::move(*text));
  return text;
}

// Each stored JSON text of the items, parsed once while the copy is made (a request, then
// its examples' headers, walking the tree in order), with the clear texts the redaction
// will blank in them added to `clear`.
void parse_items(const std::vector<store::TreeItem>& items, std::vector<nlohmann::json>& out,
                 std::vector<std::string>& clear) {
  // The order of the pushes is a contract with write_items, which reads the list by position. A
  // change to one walk without the other would write a JSON text back to the wrong item. Text that
  // does not parse is pushed too, as a discarded value, so the positions stay in step.
  for (const auto& item : items) {
    if (item.detail.request) {
      out.push_back(parsed(*item.detail.request));
      add_redacted_texts(out.back(), clear);
    }
    for (const auto& example : item.examples) {
      out.push_back(parsed(example.headers));
      add_credential_header_texts(out.back(), clear);
    }
    parse_items(item.children, out, clear);
  }
}

// The items redacted and masked, their JSON texts written back from what parse_items read.
void write_items(std::vector<store::TreeItem>& items, std::vector<nlohmann::json>& texts, std::size_t& next,
                 const SecretMask& mask) {
  // `next` is shared by the whole recursion and moves on by one for each text parse_items pushed.
  // If an item with a request and two examples starts at 0, it takes texts 0, 1 and 2, and its
  // first child starts at 3.
  for (auto& item : items) {
    auto& detail = item.detail;
    detail.item.name = mask.masked(std::move(detail.item.name));
    detail.description = masked(std::move(detail.description), mask);
    if (detail.request) {
      auto& request = texts[next++];
      redact_request(request);
      mask.mask_texts(request);
      // A discarded value would dump as "<discarded>", which is not JSON, so a request that did
      // not parse is published as an empty object.
      detail.request = request.is_discarded() ? "{}" : dumped(request);
    }
    for (auto& example : item.examples) {
      example.name = mask.masked(std::move(example.name));
      example.content_type = mask.masked(std::move(example.content_type));
      example.body = mask.masked(std::move(example.body));
      auto& headers = texts[next++];
      redact_example_headers(headers);
      mask.mask_texts(headers);
      // Headers that are not an array, unparsed text included, become an empty list.
      example.headers = headers.is_array() ? dumped(headers) : "[]";
    }
    write_items(item.children, texts, next, mask);
  }
}

// The values of the environment's secret-type variables: the shared ones and every
// member's own.
void add_secret_values(Connection& db, const SecretBox& box, std::int64_t environment_id,
                       std::vector<std::string>& out) {
  std::set<std::string, std::less<>> secret;
  for (auto& v : store::variables_of(db, box, environment_id)) {
    if (!v.is_secret()) continue;
    secret.insert(v.key);
    out.push_back(std::move(v.value));
  }
  // Without a secret name no member's value can qualify, so the second read is skipped.
  if (secret.empty()) return;
  for (auto& [key, value] : store::everyones_current_values(db, box, environment_id)) {
    // These pairs hold just a key and a value, so the key tells whether the value belongs to a
    // secret variable.
    if (secret.contains(key)) out.push_back(std::move(value));
  }
}

// Walks depth first, so a folder comes before what it holds and siblings keep their order;
// parent_id lets the reader rebuild the tree from the flat list.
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
    // A disabled row is passed over before the lookup, so an enabled one of the same key from an
    // earlier call stays in force.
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

std::string_view no_copy_message(NoCopy reason) {
  switch (reason) {
    case NoCopy::NotPublished:
      return "These docs are not published, or the link has changed.";
    case NoCopy::TooManySecrets:
      return "These docs cannot be shown: their workspace keeps more secret values than publishing can hide.";
  }
  // Reached only by a value outside the enumerators; with no default case, a compiler can warn
  // when a new reason lacks its sentence.
  return {};
}

std::optional<PublishedCopy> published_copy(Connection& db, const SecretBox& box, store::CollectionTree tree) {
  auto& collection = tree.collection;
  std::vector<std::string> clear;
  for (const auto& env : store::environments_of_workspace(db, collection.workspace_id)) {
    add_secret_values(db, box, env.id, clear);
  }
  // Parsed once for both uses: its secrets are collected now and blanked after the mask is made. A
  // collection without auth gives null, which adds nothing.
  auto auth = collection.auth ? parsed(*collection.auth) : nlohmann::json();
  add_redacted_auth_texts(auth, clear);
  std::vector<nlohmann::json> texts;
  parse_items(tree.items, texts, clear);
  auto mask = SecretMask::of(std::move(clear));
  // The tree is still unchanged at this point, so giving up leaves no half-redacted copy.
  if (!mask) return std::nullopt;

  collection.name = mask->masked(std::move(collection.name));
  collection.description = masked(std::move(collection.description), *mask);
  if (collection.auth) {
    redact_auth(auth);
    mask->mask_texts(auth);
    // An auth record that does not parse is removed, since redact_auth could not find the secrets
    // in it.
    collection.auth = auth.is_discarded() ? std::nullopt : std::optional(dumped(auth));
  }
  // The collection has scripts of its own, which redact_request, working on single requests, does
  // not reach.
  collection.scripts.reset();
  std::size_t next = 0;
  write_items(tree.items, texts, next, *mask);
  return PublishedCopy{std::move(tree), std::move(*mask)};
}

Result<PublishedCollection, NoCopy> published_collection(Connection& db, const SecretBox& box, std::string_view token) {
  auto publication = store::publication_by_token(db, box, token);
  if (!publication) return NoCopy::NotPublished;
  auto tree = store::read_collection_tree(db, publication->collection_id);
  // A publication without a readable tree answers like an unknown token here, while
  // public_record_text throws for it.
  if (!tree) return NoCopy::NotPublished;
  auto copy = published_copy(db, box, std::move(*tree));
  if (!copy) return NoCopy::TooManySecrets;
  return PublishedCollection{std::move(*publication), std::move(copy->tree)};
}

Result<std::string, NoCopy> public_record_text(Connection& db, const SecretBox& box,
                                               const store::PublicationRow& publication) {
  auto tree = store::read_collection_tree(db, publication.collection_id);
  // The caller already holds the publication row, so a missing tree means inconsistent data and
  // not a bad link.
  if (!tree) throw DatabaseError("a published collection has no tree");
  auto copy = published_copy(db, box, std::move(*tree));
  if (!copy) return NoCopy::TooManySecrets;
  // The tree's texts arrive masked, but docs_source reads the workspace's name and the variables
  // from the database, so these are masked below, keys as well as values.
  auto source = docs_source(db, box, copy->tree, publication.environment_id);
  source.workspace_name = copy->mask.masked(std::move(source.workspace_name));
  for (auto& v : source.variables) {
    v.key = copy->mask.masked(std::move(v.key));
    v.initial_value = copy->mask.masked(std::move(v.initial_value));
  }
  // This redacts the tree a second time, which leaves blanked fields blank, and drops the secret
  // variables the source still lists.
  return dumped(docs_record(source, DocsAudience::Public));
}

std::vector<PublishedVariableSource> page_variables(Connection& db, const SecretBox& box, std::int64_t workspace_id,
                                                    std::optional<std::int64_t> environment_id) {
  std::vector<PublishedVariableSource> out;
  // The globals must go first, because the later call wins. With globals url=a and lang=b and an
  // environment with url=c, the result is url=c, lang=b: the new value takes the old one's place
  // in the list.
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
  // A workspace that is not found gives an empty name and does not stop the page.
  source.workspace_name = workspace ? workspace->name : std::string();
  source.variables = page_variables(db, box, collection.workspace_id, environment_id);
  flatten(tree.items, source.items);
  return source;
}

}  // namespace velmora::backend
