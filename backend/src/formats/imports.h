// What an imported file is, and what it brings: the one entry of the formats layer for
// import_store.
//
// A document is recognised by its members: `openapi` "3.x" (OpenAPI 3), `swagger` "2.0",
// `info.schema` naming version 2.0 or 2.1 of the collection format or `info` with an
// `item` list (a collection file), `format` "velmora-backup" (a backup). Anything else is
// refused with "This file is not a format Velmora can import.". The caps of
// core/limits.h hold throughout (document.h, reading.h); ids in the file are never read.
// Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/model.h"

namespace velmora::backend::formats {

enum class FileFormat { OpenApi3, Swagger2, CollectionFile, Backup };

struct Import {
  FileFormat format;
  Bundle bundle;
  // What the file holds that has no place in Velmora, one sentence each.
  std::vector<std::string> notes;
};

// `text` as sent for YAML files (JSON text works too).
Result<Import> import_text(std::string_view text);
// `data` as the server parsed it from the request body; pass it with std::move when it is
// not needed afterwards, so a large document is not copied.
Result<Import> import_data(Value data);
// A document already checked against the caps.
Result<Import> import_document(const Value& document);

// The import's message: what was made, then the notes, e.g.
// "Imported 1 collection with 3 requests in 2 folders, and 1 environment.". `environments`
// is how many the workspace took (a backup's globals only count when they gained a name);
// without it, as many as the file holds.
std::string import_message(const Import& import, std::optional<std::size_t> environments = std::nullopt);

}  // namespace velmora::backend::formats
