// Internal references ("$ref": "#/...") of an OpenAPI 3 or Swagger 2.0 document.
//
// Only references inside the document itself are followed, as JSON pointers (RFC 6901,
// written as a URI fragment, so percent escapes are decoded first). A reference to another
// file or address is never fetched or opened: it resolves to nothing and is noted once. A
// chain of references that leads back to itself, or a pointer to nothing, refuses the
// reading. Schemas that refer to themselves are fine here; the schema sketch stops at them.
// One thread at a time.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "formats/model.h"
#include "formats/reading.h"
#include "formats/values.h"

namespace velmora::backend::formats {

class References {
 public:
  References(const Value& root, Reading& reading) : m_root(root), m_reading(reading) {}

  // `node` itself when it is not a reference, else the value its chain of references ends
  // at; null (and noted or refused) when it cannot be followed.
  const Value& resolve(const Value& node);

  // The "$ref" text of `node`, or empty when it is not a reference.
  static std::string_view target(const Value& node);

 private:
  const Value* follow(std::string_view ref);
  const Value* member_of(const Value& object, std::string_view name);

  const Value& m_root;
  Reading& m_reading;
  bool m_external_noted = false;
  // Pointers already followed: object members are found by a linear search, and a large
  // document names its few thousand schemas many times over.
  std::unordered_map<std::string, const Value*, TextHash, std::equal_to<>> m_followed;
  // Members of the large objects pointers pass through ("components/schemas"), by name; the
  // document outlives the reading, so its own keys serve.
  std::unordered_map<const Value*, std::unordered_map<std::string_view, const Value*>> m_indexes;
};

}  // namespace velmora::backend::formats
