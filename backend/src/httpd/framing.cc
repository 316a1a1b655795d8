/*
 * Puts the shared body-length rule's verdict on a request head into the layer's own refusals.
 */
#include "httpd/framing.h"

#include <vector>

#include "http/body_framing.h"

namespace velmora::backend::httpd {

Result<void, Refusal> check_framing(const RequestHead& head) {
  std::vector<FieldView> fields;
  fields.reserve(head.headers.size());
  for (const auto& [name, value] : head.headers) fields.push_back({name, value});
  // The version is packed as ten times the major plus the minor, so 11 becomes {1, 1}.
  const HttpVersion version{static_cast<int>(head.version / 10), static_cast<int>(head.version % 10)};
  const auto framing = request_body_framing(fields, version);
  if (framing.ok()) return {};
  switch (framing.error()) {
    case FramingFault::UnclearLength:
      return Refusal::UnclearLength;
    case FramingFault::CodingInHttp10:
      return Refusal::CodingInHttp10;
    case FramingFault::UnknownCoding:
      return Refusal::UnknownCoding;
  }
  // Reached only by a fault that matches no case above; the request is still refused.
  return Refusal::UnclearLength;
}

}  // namespace velmora::backend::httpd
