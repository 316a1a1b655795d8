// The workspace backup: every collection (with its folders, requests and examples) and
// every environment of a workspace as one JSON document, and that document read back.
//
//   {"format": "velmora-backup", "version": 1, "exported_at": "<ISO 8601 UTC>",
//    "workspace": {"name"},
//    "collections": [{"name", "description", "auth" (RequestAuth or null),
//                     "scripts" ({pre, test} or null), "items": [...]}],
//    "environments": [{"name", "scope" ("environment" | "global"),
//                      "variables": [{"key", "value", "type", "enabled", "description"}]}]}
//
// An item is {"type": "folder", "name", "description", "items"} or {"type": "request",
// "name", "description", "request" (ClientRequest), "examples": [{"name", "status",
// "content_type", "headers": [{"key", "value"}], "body"}]}. No ids, versions or users are
// written, and none are read: a restore makes new records. Secret variables are written
// with an empty value; the model holds no personal current values. Reading takes defaults
// for what is missing or of the wrong type. Pure; one thread at a time.
#pragma once

#include <string_view>

#include "formats/model.h"
#include "formats/reading.h"

namespace velmora::backend::formats {

inline constexpr std::string_view kBackupFormat = "velmora-backup";
inline constexpr int kBackupVersion = 1;

bool is_backup(const Value& document);

Bundle read_backup(const Value& document, Reading& reading);

Value write_backup(const Bundle& bundle, std::string_view workspace_name, std::string_view exported_at);

}  // namespace velmora::backend::formats
