/*
 * Works out which format a document is in, has the matching reader turn it into a bundle, and
 * words the result for the user. Text and already parsed data enter by separate functions, but
 * both pass the size and depth caps before import_document sees them. One Reading goes through the
 * chosen reader and afterwards supplies either the refusal or the notes that import_message
 * appends.
 */
#include "formats/imports.h"

#include <utility>

#include "formats/backup.h"
#include "formats/collection_file.h"
#include "formats/document.h"
#include "formats/openapi.h"
#include "formats/reading.h"
#include "formats/values.h"

namespace velmora::backend::formats {
namespace {

constexpr std::string_view kUnknownFormat = "This file is not a format Velmora can import.";

// Adds to the caller's totals without resetting them, so several collections can be summed. Nested
// folders count too: a folder with two requests and a subfolder holding one gives 3 requests and 2
// folders.
void count_items(const std::vector<Item>& items, std::size_t& requests, std::size_t& folders) {
  for (const Item& item : items) {
    if (item.kind == Item::Kind::Folder) {
      ++folders;
      count_items(item.children, requests, folders);
    } else {
      ++requests;
    }
  }
}

std::string counted(std::size_t n, std::string_view one, std::string_view many) {
  return count_text(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

// The formats are tried in a fixed order and the first match decides, so a document with an
// "openapi" member is never tried as a collection or backup, even when its version is refused.
Result<Import> import_document(const Value& document) {
  if (!document.is_object()) return Error{std::string(kUnknownFormat)};
  Reading reading;
  Import import{};
  // A version written as a bare number in YAML ("openapi: 3.0") is read as one.
  const Value& openapi = member(document, "openapi");
  const Value& swagger = member(document, "swagger");
  if (!openapi.is_null()) {
    std::string version = text_of(openapi);
    if (version.rfind("3.", 0) != 0)
      return Error{"This is OpenAPI " + version + "; Velmora imports OpenAPI 3.x and Swagger 2.0."};
    import.format = FileFormat::OpenApi3;
    reading.allow_steps_for(document);
    import.bundle = read_openapi(document, ApiDialect::OpenApi3, reading);
  } else if (!swagger.is_null()) {
    std::string version = text_of(swagger);
    // A bare integer 2 becomes the text "2", so it is accepted beside "2.0".
    if (version != "2.0" && version != "2")
      return Error{"This is Swagger " + version + "; Velmora imports OpenAPI 3.x and Swagger 2.0."};
    import.format = FileFormat::Swagger2;
    reading.allow_steps_for(document);
    import.bundle = read_openapi(document, ApiDialect::Swagger2, reading);
  } else if (is_collection_file(document)) {
    import.format = FileFormat::CollectionFile;
    import.bundle = read_collection_file(document, reading);
  } else if (is_backup(document)) {
    import.format = FileFormat::Backup;
    import.bundle = read_backup(document, reading);
  } else {
    return Error{std::string(kUnknownFormat)};
  }
  // Readers stop early at a limit and still return what they have, so this check must come before
  // the bundle is handed on; otherwise a partial import would look complete.
  if (!reading.ok()) return Error{reading.refusal()};
  import.notes = reading.notes();
  if (auto cut = reading.cut_note()) import.notes.push_back(std::move(*cut));
  return import;
}

Result<Import> import_text(std::string_view text) {
  auto document = parse_document(text);
  if (!document) return Error{document.error()};
  return import_document(*document);
}

Result<Import> import_data(Value data) {
  auto document = adopt_document(std::move(data));
  if (!document) return Error{document.error()};
  return import_document(*document);
}

// `environments`, when given, replaces the bundle's own count. A result may read "Imported 1
// collection with 3 requests in 2 folders, and 1 environment.", followed by the notes; folders and
// environments are left out when zero.
std::string import_message(const Import& import, std::optional<std::size_t> environments) {
  const Bundle& bundle = import.bundle;
  std::size_t requests = 0;
  std::size_t folders = 0;
  for (const Collection& collection : bundle.collections) count_items(collection.items, requests, folders);
  std::string out = "Imported " + counted(bundle.collections.size(), "collection", "collections") + " with " +
                    counted(requests, "request", "requests");
  if (folders > 0) out += " in " + counted(folders, "folder", "folders");
  const std::size_t stored = environments.value_or(bundle.environments.size());
  if (stored > 0) out += ", and " + counted(stored, "environment", "environments");
  out += ".";
  for (const std::string& note : import.notes) out += " " + note;
  return out;
}

}  // namespace velmora::backend::formats
