// The documentation of one collection as the documentation pages read it
// (`docs_data` for members, `docs_public` for everyone with the link).
//
// The public record is redacted (publishing/redaction.h); the members' record keeps
// every value, since members read the same requests in the workbench, and leaves out
// only the scripts, which no documentation page shows.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "publishing/redaction.h"

namespace velmora::backend {

struct DocsExampleSource {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::int64_t> status;
  std::string content_type;
  nlohmann::json headers = nlohmann::json::array();  // [{key, value}]
  std::string body;
};

struct DocsItemSource {
  std::int64_t id = 0;
  std::optional<std::int64_t> parent_id;
  std::string type;  // "folder" or "request"
  std::string name;
  std::optional<std::string> description;
  nlohmann::json request;  // the stored request; null for folders
  std::vector<DocsExampleSource> examples;
};

struct DocsSource {
  std::string collection_name;
  std::string description;                // markdown
  std::optional<std::string> updated_at;  // display text
  nlohmann::json auth;                    // the stored record; null when none
  std::string workspace_name;
  std::vector<PublishedVariableSource> variables;
  std::vector<DocsItemSource> items;  // folders before what they hold, each level in order
};

enum class DocsAudience { Members, Public };

// {collection: {name, description, updated_at, auth}, workspace, variables, items}.
nlohmann::json docs_record(const DocsSource& source, DocsAudience audience);

}  // namespace velmora::backend
