// Reading multipart/form-data bodies (RFC 7578), as a browser's FormData sends them.
//
// Parts are taken as they are: no transfer encodings, no nested multiparts. A part's
// name and file name are read from its Content-Disposition (quoted or bare values;
// a backslash quotes the next character); its Content-Type is kept as sent. Pure;
// any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmora::backend::httpd {

struct FormPart {
  std::string name;
  std::optional<std::string> file_name;  // present for a file part, even when empty
  std::string content_type;              // "" when the part has none
  std::string bytes;
};

// The boundary of a multipart/form-data content type, or nullopt for any other type
// or a boundary RFC 2046 does not allow (1 to 70 characters).
std::optional<std::string> multipart_boundary(std::string_view content_type);

// The parts of a body with that boundary, in order; an error saying what is wrong
// when the body is not a whole multipart body (a missing closing delimiter included).
Result<std::vector<FormPart>> parse_multipart(std::string_view body, std::string_view boundary);

}  // namespace velmora::backend::httpd
