/*
 * Turns a workspace bundle into a JSON backup document and builds a bundle from such a document.
 * Writing is a plain walk over the model that cannot be refused part way. Reading checks the
 * format version first, then takes collections and after them environments. The Reading passed in
 * carries the counts and any refusal through each step, and the first count it turns down ends the
 * read. The bundle returned then holds only what was finished by that point, so the Reading, not
 * the bundle, tells a caller whether the read succeeded.
 */
#include "formats/backup.h"

#include <string>
#include <utility>

#include "core/limits.h"
#include "formats/records.h"
#include "formats/values.h"

namespace velmora::backend::formats {
namespace {

// Calls itself once per child, so the call depth equals the folder nesting. A folder's request and
// examples are not written, even if the model has them set.
Value write_item(const Item& item) {
  if (item.kind == Item::Kind::Folder) {
    Value children = Value::array();
    for (const Item& child : item.children) children.push_back(write_item(child));
    return {{"type", "folder"}, {"name", item.name}, {"description", item.description}, {"items", std::move(children)}};
  }
  Value examples = Value::array();
  for (const Example& example : item.examples) {
    Value headers = Value::array();
    for (const Header& header : example.headers) headers.push_back({{"key", header.key}, {"value", header.value}});
    // An unset status is written as null, which read_examples leaves unset again.
    examples.push_back({{"name", example.name},
                        {"status", example.status ? Value(*example.status) : Value()},
                        {"content_type", example.content_type},
                        {"headers", std::move(headers)},
                        {"body", example.body}});
  }
  return {{"type", "request"},
          {"name", item.name},
          {"description", item.description},
          {"request", request_to_json(item.request)},
          {"examples", std::move(examples)}};
}

class BackupReader {
 public:
  explicit BackupReader(Reading& reading) : m_reading(reading) {}

  void read_items(const Value& list, std::vector<Item>& out) {
    if (!list.is_array()) return;
    for (const Value& entry : list) {
      // Neither the nested call nor read_examples returns a result, so this check is how a stop
      // further down reaches the outer levels. The item being read at that moment is still
      // appended.
      if (!m_reading.ok()) return;
      // Entries that are not objects are skipped before counting: [5, {}, "x"] counts and yields
      // one item.
      if (!entry.is_object()) continue;
      if (!m_reading.count_item()) return;
      Item item;
      item.name = name_from(member(entry, "name"), "Untitled", kMaxImportedNameLength);
      item.description = text_member(entry, "description");
      // Any type other than "folder" is read as a request, and an "items" list on it is ignored.
      if (text_member(entry, "type") == "folder") {
        item.kind = Item::Kind::Folder;
        read_items(member(entry, "items"), item.children);
      } else {
        item.request = request_from_json(member(entry, "request"));
        read_examples(member(entry, "examples"), item.examples);
      }
      out.push_back(std::move(item));
    }
  }

 private:
  void read_examples(const Value& list, std::vector<Example>& out) {
    if (!list.is_array()) return;
    for (const Value& entry : list) {
      if (!entry.is_object()) continue;
      if (!m_reading.count_example()) return;
      Example example;
      example.name = name_from(member(entry, "name"), "Example", kMaxImportedNameLength);
      // Only a JSON integer is taken: 200 sets the status, while "200" or 200.0 leaves it unset.
      if (const Value& status = member(entry, "status"); status.is_number_integer()) example.status = status.get<int>();
      example.content_type = text_member(entry, "content_type");
      if (const Value& headers = member(entry, "headers"); headers.is_array()) {
        for (const Value& header : headers) {
          if (header.is_object())
            example.headers.push_back({text_of(member(header, "key")), text_of(member(header, "value"))});
        }
      }
      example.body = text_of(member(entry, "body"));
      out.push_back(std::move(example));
    }
  }

  Reading& m_reading;
};

}  // namespace

// Looks at the format alone, so a backup of another version is still recognised and read_backup
// can refuse it with a message naming that version.
bool is_backup(const Value& document) { return member(document, "format") == kBackupFormat; }

Bundle read_backup(const Value& document, Reading& reading) {
  Bundle bundle;
  const Value& version = member(document, "version");
  // The type is tested first because get would throw on a string. Comparing as long long keeps a
  // version such as 4294967297 from being narrowed to 1 and accepted.
  if (!version.is_number_integer() || version.get<long long>() != kBackupVersion) {
    reading.refuse("This backup has the format version " + text_of(version) + "; this Velmora reads version " +
                   std::to_string(kBackupVersion) + ".");
    return bundle;
  }
  if (const Value& collections = member(document, "collections"); collections.is_array()) {
    BackupReader reader(reading);
    for (const Value& entry : collections) {
      if (!entry.is_object()) continue;
      if (!reading.count_collection()) return bundle;
      Collection collection;
      collection.name = name_from(member(entry, "name"), "Restored collection", kMaxImportedNameLength);
      collection.description = text_member(entry, "description");
      // Anything but an object, including the null that write_backup puts for no auth, leaves auth
      // unset; scripts follow the same rule.
      if (const Value& auth = member(entry, "auth"); auth.is_object()) collection.auth = normalize_auth(auth);
      if (const Value& scripts = member(entry, "scripts"); scripts.is_object())
        collection.scripts = Scripts{text_member(scripts, "pre"), text_member(scripts, "test")};
      reader.read_items(member(entry, "items"), collection.items);
      // A collection whose tree was cut short is dropped, while those completed before it stay in
      // the bundle.
      if (!reading.ok()) return bundle;
      bundle.collections.push_back(std::move(collection));
    }
  }
  if (const Value& environments = member(document, "environments"); environments.is_array()) {
    for (const Value& entry : environments) {
      if (!entry.is_object()) continue;
      if (!reading.count_environment()) return bundle;
      Environment environment;
      environment.name = name_from(member(entry, "name"), "Restored environment", kMaxNameLength);
      environment.scope =
          text_member(entry, "scope") == "global" ? Environment::Scope::Globals : Environment::Scope::Environment;
      if (const Value& variables = member(entry, "variables"); variables.is_array()) {
        for (const Value& variable : variables) {
          // A variable without a string key is left out whole and uncounted.
          if (!variable.is_object() || !member(variable, "key").is_string()) continue;
          if (!reading.count_variable()) return bundle;
          // The fields are filled by position, so the two flags, secret and then enabled, must
          // keep this order; swapped, they would still compile.
          environment.variables.push_back({one_line(text_member(variable, "key")), text_of(member(variable, "value")),
                                           text_member(variable, "type") == "secret",
                                           flag_member(variable, "enabled", true),
                                           text_member(variable, "description")});
        }
      }
      bundle.environments.push_back(std::move(environment));
    }
  }
  return bundle;
}

// The workspace name and export time are written as given, and read_backup uses neither.
Value write_backup(const Bundle& bundle, std::string_view workspace_name, std::string_view exported_at) {
  Value collections = Value::array();
  for (const Collection& collection : bundle.collections) {
    Value items = Value::array();
    for (const Item& item : collection.items) items.push_back(write_item(item));
    collections.push_back(
        {{"name", collection.name},
         {"description", collection.description},
         {"auth", collection.auth ? *collection.auth : Value()},
         {"scripts",
          collection.scripts ? Value{{"pre", collection.scripts->pre}, {"test", collection.scripts->test}} : Value()},
         {"items", std::move(items)}});
  }
  Value environments = Value::array();
  for (const Environment& environment : bundle.environments) {
    Value variables = Value::array();
    for (const Variable& variable : environment.variables) {
      // A secret keeps its type though its value is blanked, so it is read back as a secret.
      variables.push_back({{"key", variable.key},
                           {"value", variable.secret ? std::string() : variable.value},
                           {"type", variable.secret ? "secret" : "default"},
                           {"enabled", variable.enabled},
                           {"description", variable.description}});
    }
    environments.push_back({{"name", environment.name},
                            {"scope", environment.scope == Environment::Scope::Globals ? "global" : "environment"},
                            {"variables", std::move(variables)}});
  }
  // The doubled braces around "name" make an object; a single pair would give the array ["name",
  // ...].
  return {{"format", std::string(kBackupFormat)},    {"version", kBackupVersion},
          {"exported_at", std::string(exported_at)}, {"workspace", {{"name", std::string(workspace_name)}}},
          {"collections", std::move(collections)},   {"environments", std::move(environments)}};
}

}  // namespace velmora::backend::formats
