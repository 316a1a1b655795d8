/*
 * Builds the JSON records of collections, items and examples from their rows, and holds the checks
 * and field readers shared by the actions that store them. Records are ordered_json trees, so the
 * order of keys written here is the order in the reply. item_detail_json extends item_json, and
 * item_detail_text writes that same record straight to text around a request that is already JSON.
 * The field readers report a bad value through Fields and may still return it, so a caller tests
 * f.ok() before using the result.
 */
#include "actions/collection_records.h"

#include <stdexcept>

#include "api/json_text.h"
#include "api/membership.h"
#include "base/ordered_json.h"
#include "core/clock.h"
#include "core/limits.h"

namespace velmora::backend {

Result<store::CollectionRow, Failure> collection_for(ActionContext& ctx, std::int64_t id, Role needed) {
  // The row is read before the role because it names the workspace the role is checked in.
  auto collection = store::find_collection(ctx.db, id);
  if (!collection) return fail(ApiError::NotFound, std::string(kNoSuchCollection));
  auto mine = require_role(ctx, collection->workspace_id, needed, kNoSuchCollection);
  if (!mine) return mine.error();
  return std::move(*collection);
}

namespace {

// Stored JSON is ours and was valid when written; anything unreadable shows as null.
nlohmann::ordered_json parsed(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  auto value = parse_ordered_json(*text);
  // A failed parse gives a discarded value, which must not get into a record, so it is swapped for
  // null here.
  return value.is_discarded() ? nlohmann::ordered_json(nullptr) : value;
}

}  // namespace

nlohmann::ordered_json collection_json(const store::CollectionRow& collection) {
  return {{"id", collection.id},
          {"name", collection.name},
          {"description", or_null(collection.description)},
          {"auth", parsed(collection.auth)},
          {"scripts", parsed(collection.scripts)},
          {"version", collection.version},
          {"forked_from_id", or_null(collection.forked_from_id)},
          {"updated_by_name", or_null(collection.updated_by_name)}};
}

// These keys and their order are also written by hand in item_detail_text and in
// collection_list.cc's write_item. A field added or moved here has to change there too, or the
// texts stop matching the tree.
nlohmann::ordered_json item_json(const store::ItemRow& item) {
  return {{"id", item.id},
          {"collection_id", item.collection_id},
          {"parent_id", or_null(item.parent_id)},
          {"type", item.type},
          {"name", item.name},
          {"method", item.method},
          {"sort_order", item.sort_order},
          {"version", item.version}};
}

nlohmann::ordered_json example_json(const store::ExampleRow& example) {
  auto headers = parsed(example.headers);
  // Headers are a list in every record: a missing, unreadable or non-array value becomes [].
  return {{"id", example.id},
          {"name", example.name},
          {"status", or_null(example.status)},
          {"content_type", example.content_type},
          {"headers", headers.is_array() ? headers : nlohmann::ordered_json::array()},
          {"body", example.body}};
}

nlohmann::ordered_json item_detail_json(const store::ItemDetailRow& detail,
                                        const std::vector<store::ExampleRow>& examples) {
  auto record = item_json(detail.item);
  // A folder's record has no request key at all, while a request item without stored JSON has the
  // key with null.
  if (!detail.item.is_folder()) record["request"] = parsed(detail.request);
  record["description"] = or_null(detail.description);
  auto list = nlohmann::ordered_json::array();
  for (const auto& example : examples) list.push_back(example_json(example));
  record["examples"] = std::move(list);
  record["updated_by_name"] = or_null(detail.updated_by_name);
  record["updated_at"] = iso_time(detail.updated_at);
  return record;
}

std::string item_detail_text(const store::ItemDetailRow& detail, const std::vector<store::ExampleRow>& examples) {
  constexpr auto kReplace = nlohmann::ordered_json::error_handler_t::replace;
  // Without a request text there is nothing to save by writing by hand, so folders and empty
  // requests go through the tree.
  if (detail.item.is_folder() || !detail.request) {
    return item_detail_json(detail, examples).dump(-1, ' ', false, kReplace);
  }
  const auto& item = detail.item;
  const auto updated_at = iso_time(detail.updated_at);
  // The 4 is the length of null, written when the text is absent.
  auto optional_bound = [](const std::optional<std::string>& text) { return text ? json_string_bound(*text) : 4; };
  std::vector<std::string> written;
  // The buffer is sized once and the writers below do not check for room, so this sum must cover
  // everything they write. The fixed keys and punctuation take 161 bytes and five 64-bit numbers
  // at most 20 each, 261 in all, which the 320 covers. A new key or number has to fit in what is
  // left or raise it.
  std::size_t bound = 320 + json_string_bound(item.type) + json_string_bound(item.name) +
                      json_string_bound(item.method) + detail.request->size() + optional_bound(detail.description) +
                      optional_bound(detail.updated_by_name) + json_string_bound(updated_at);
  for (const auto& example : examples) {
    // Examples are dumped ahead of the buffer because their exact sizes go into the bound, with
    // one byte more for a comma.
    written.push_back(example_json(example).dump(-1, ' ', false, kReplace));
    bound += written.back().size() + 1;
  }

  // The members in item_detail_json's order, each as dump() writes it. A text that is not
  // well-formed UTF-8 leaves the whole record to dump(), which replaces its bad bytes.
  std::string text(bound, '\0');
  char* at = text.data();
  bool well_formed = true;
  auto raw = [&](std::string_view bytes) { at = write_raw(at, bytes); };
  auto number = [&](std::int64_t value) { at = write_json_number(at, value); };
  auto string = [&](std::string_view value) {
    char* end = write_json_string(at, value);
    // On a bad text the position stays where it was, so later writes still fit, and the flag drops
    // the result at the end.
    if (end) at = end;
    well_formed = well_formed && end;
  };
  auto optional_string = [&](const std::optional<std::string>& value) { value ? string(*value) : raw("null"); };
  raw("{\"id\":");
  number(item.id);
  raw(",\"collection_id\":");
  number(item.collection_id);
  raw(",\"parent_id\":");
  item.parent_id ? number(*item.parent_id) : raw("null");
  raw(",\"type\":");
  string(item.type);
  raw(",\"name\":");
  string(item.name);
  raw(",\"method\":");
  string(item.method);
  raw(",\"sort_order\":");
  number(item.sort_order);
  raw(",\"version\":");
  number(item.version);
  raw(",\"request\":");
  raw(*detail.request);
  raw(",\"description\":");
  optional_string(detail.description);
  raw(",\"examples\":[");
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (i > 0) raw(",");
    raw(written[i]);
  }
  raw("],\"updated_by_name\":");
  optional_string(detail.updated_by_name);
  raw(",\"updated_at\":");
  string(updated_at);
  raw("}");
  if (!well_formed) return item_detail_json(detail, examples).dump(-1, ' ', false, kReplace);
  // The bound is an upper limit, so the unused tail is cut off.
  text.resize(static_cast<std::size_t>(at - text.data()));
  return text;
}

// Reads through the given connection, so create_item can call it inside its transaction and get
// the row it has just inserted.
nlohmann::ordered_json item_detail_record(Connection& db, std::int64_t id) {
  auto detail = store::find_item(db, id);
  if (!detail) return nullptr;
  return item_detail_json(*detail, store::examples_of_item(db, id));
}

nlohmann::ordered_json collection_record(Connection& db, std::int64_t id) {
  auto collection = store::find_collection(db, id);
  return collection ? collection_json(*collection) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json ordered_body(const ActionContext& ctx) {
  // The router has parsed this text once already, so it is a JSON object (or empty).
  if (ctx.raw_body.empty()) return nlohmann::ordered_json::object();
  auto body = parse_ordered_json(ctx.raw_body);
  return body.is_object() ? body : nlohmann::ordered_json::object();
}

const nlohmann::ordered_json& sent_order_body(const ActionContext& ctx) {
  // Reaching this means the action's row in the table lacks `ordered = true`, a mistake in the
  // program and not in the request.
  if (!ctx.ordered) throw std::logic_error("the action's entry does not keep its body in sent order");
  return *ctx.ordered;
}

std::string conflict_message(const std::optional<std::string>& saved_by, std::string_view what, std::string_view name) {
  std::string who = saved_by && !saved_by->empty() ? *saved_by : "Someone else";
  // `what` is put right before the quoted name, so a non-empty one must end in a space. With it
  // empty and no saver known, the name Login gives: Someone else saved a newer version of "Login".
  return who + " saved a newer version of " + std::string(what) + "\"" + std::string(name) + "\".";
}

std::string copy_name(std::string_view name, std::size_t max_length) {
  constexpr std::string_view kSuffix = " copy";
  std::string base(name);
  // Drop whole UTF-8 characters from the end until the suffix fits.
  while (!base.empty() && character_count(base) + kSuffix.size() > max_length) {
    while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80) base.pop_back();
    if (!base.empty()) base.pop_back();
  }
  return base + std::string(kSuffix);
}

std::optional<std::string> record_name(Fields& f, std::string_view rule) {
  auto clean = f.optional_name("name");
  if (!clean) return std::nullopt;
  if (clean->empty() || character_count(*clean) > kMaxCollectionNameLength) f.add("name", std::string(rule));
  return clean;
}

// The outer optional is empty when the field was not sent, and the inner one is empty when there
// is no text to store. An update needs the two apart to tell leaving a description alone from
// clearing it.
std::optional<std::optional<std::string>> documentation_field(Fields& f, const nlohmann::json& body) {
  if (!body.contains("description")) return std::nullopt;
  auto text = f.optional_text("description");
  if (text && character_count(*text) > kMaxDocumentationLength) {
    f.add("description", "The description may be at most 200,000 characters.");
  }
  return text;
}

std::optional<std::string> stored_json(const nlohmann::ordered_json& value) {
  if (value.is_null()) return std::nullopt;
  // Compact output, with malformed UTF-8 replaced, since dump() would throw on it by default.
  // item_detail_text relies on this when it copies a request in unchecked.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace velmora::backend
