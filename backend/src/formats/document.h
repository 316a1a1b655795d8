// An imported document as one Value tree, held to the caps before any reader walks it: at
// most kMaxImportBody bytes of text, kMaxImportValues values (YAML aliases counted as
// expanded) and kMaxImportDepth levels of nesting, so the recursive readers behind it never
// meet a tree deeper or larger than that.
//
// Text that begins with "{" or "[" is read as JSON first; everything else, and JSON that
// does not parse, as YAML (yaml_document.h). Every text inside the tree is valid UTF-8.
// Nothing here opens a file or a connection. Pure; any thread.
#pragma once

#include <string_view>

#include "base/result.h"
#include "formats/model.h"

namespace velmora::backend::formats {

// JSON or YAML text as a document.
Result<Value> parse_document(std::string_view text);

// A value the server has already parsed from the request body, checked against the caps
// and given the document type. Its member order is whatever the parser kept. Taken by
// value so that a caller done with its data hands it over instead of copying a large tree.
Result<Value> adopt_document(Value data);

// The sentences of the caps, shared by the JSON and YAML readers.
std::string too_many_values_sentence();
std::string too_deep_sentence();

}  // namespace velmora::backend::formats
