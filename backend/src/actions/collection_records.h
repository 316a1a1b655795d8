// The collection records as replies and change events carry them: CollectionRecord,
// CollectionItem, ItemDetail and ExampleRecord, with stored JSON (requests, auth,
// scripts) given back in the key order it was sent in.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/action.h"
#include "api/fields.h"
#include "core/role.h"
#include "store/collection_examples.h"
#include "store/collection_items.h"
#include "store/collections.h"

namespace velmora::backend {

inline constexpr std::string_view kNoSuchCollection =
    "This collection does not exist, or you do not have access to it.";
inline constexpr std::string_view kNoSuchItem = "This item does not exist, or you do not have access to it.";
inline constexpr std::string_view kNoSuchExample = "This example does not exist, or you do not have access to it.";

// The collection the id names, when the caller's role in its workspace ranks at least
// `needed`; else the failure to answer (404 with kNoSuchCollection for outsiders too).
Result<store::CollectionRow, Failure> collection_for(ActionContext& ctx, std::int64_t id, Role needed);

nlohmann::ordered_json collection_json(const store::CollectionRow& collection);
nlohmann::ordered_json item_json(const store::ItemRow& item);
nlohmann::ordered_json example_json(const store::ExampleRow& example);
nlohmann::ordered_json item_detail_json(const store::ItemDetailRow& detail,
                                        const std::vector<store::ExampleRow>& examples);

// The text of item_detail_json(detail, examples) as a reply writes it, with the request put in
// as its stored text, not parsed again: for a request this call has just stored, which is
// JSON as that writer writes it.
std::string item_detail_text(const store::ItemDetailRow& detail, const std::vector<store::ExampleRow>& examples);

// The item as its editor reads it, examples included; null when it is gone.
nlohmann::ordered_json item_detail_record(Connection& db, std::int64_t id);
nlohmann::ordered_json collection_record(Connection& db, std::int64_t id);

// The body parsed again with its keys in the order they were sent, for the JSON that
// is stored as received.
nlohmann::ordered_json ordered_body(const ActionContext& ctx);

// The router's body in sent order, for an action whose entry is marked `ordered`; throws
// std::logic_error for any other.
const nlohmann::ordered_json& sent_order_body(const ActionContext& ctx);

// The sentence of a 409: who saved the record after the caller loaded it.
std::string conflict_message(const std::optional<std::string>& saved_by, std::string_view what, std::string_view name);

// The name of a copy: the name with " copy", shortened to fit `max_length` characters.
std::string copy_name(std::string_view name, std::size_t max_length);

// A `name` field when sent: trimmed, non-empty, at most 150 characters, else `rule`
// is recorded under it.
std::optional<std::string> record_name(Fields& f, std::string_view rule);

// A `description` field when sent: markdown text, or null to clear it.
std::optional<std::optional<std::string>> documentation_field(Fields& f, const nlohmann::json& body);

// The text stored for an object or null field.
std::optional<std::string> stored_json(const nlohmann::ordered_json& value);

}  // namespace velmora::backend
