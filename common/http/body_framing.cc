#include "http/body_framing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/ascii.h"

namespace velmora {

namespace {

// At most 18 digits: every such value fits in 64 bits, and 10^18 bytes is past every cap.
bool read_length(std::string_view text, std::uint64_t& out) {
  if (text.empty() || text.size() > 18) return false;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!is_ascii_digit(c)) return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  out = value;
  return true;
}

// The codings of every Transfer-Encoding field, in order, in lower case (RFC 9110 §5.3:
// several fields are one comma-separated list).
std::vector<std::string> transfer_codings(std::span<const FieldView> fields) {
  std::vector<std::string> codings;
  for (const FieldView& field : fields) {
    if (!equals_ignore_case(field.name, "Transfer-Encoding")) continue;
    std::string_view rest = field.value;
    while (true) {
      const auto comma = rest.find(',');
      auto coding = ascii_lower(trim_ows(rest.substr(0, comma)));
      if (!coding.empty()) codings.push_back(std::move(coding));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return codings;
}

}  // namespace

Result<BodyFraming, FramingFault> request_body_framing(std::span<const FieldView> fields, HttpVersion version) {
  BodyFraming framing;
  bool have_length = false;
  bool have_coding_field = false;
  for (const FieldView& field : fields) {
    if (equals_ignore_case(field.name, "Transfer-Encoding")) have_coding_field = true;
    if (!equals_ignore_case(field.name, "Content-Length")) continue;
    if (have_length || !read_length(trim_ows(field.value), framing.length)) return FramingFault::UnclearLength;
    have_length = true;
  }

  if (!have_coding_field) {
    if (framing.length > 0) framing.kind = BodyFraming::Kind::Length;
    return framing;
  }
  if (version.major == 0 || (version.major == 1 && version.minor == 0)) return FramingFault::CodingInHttp10;
  if (have_length) return FramingFault::UnclearLength;
  const auto codings = transfer_codings(fields);
  // Without chunked last the body's end cannot be known.
  if (codings.empty() || codings.back() != "chunked") return FramingFault::UnclearLength;
  if (std::count(codings.begin(), codings.end(), "chunked") > 1) return FramingFault::UnclearLength;
  if (codings.size() > 1) return FramingFault::UnknownCoding;
  return BodyFraming{BodyFraming::Kind::Chunked, 0};
}

}  // namespace velmora
