#include "httpd/framing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/ascii.h"

namespace velmora::backend::httpd {

namespace {

std::string trimmed_lower(std::string_view text) { return ascii_lower(trim_ows(text)); }

// The codings of every Transfer-Encoding field, in order (RFC 9110 §5.3: several
// fields are one comma-separated list).
std::vector<std::string> transfer_codings(const RequestHead& head) {
  std::vector<std::string> codings;
  for (const auto& [name, value] : head.headers) {
    if (name != "transfer-encoding") continue;
    std::string_view rest = value;
    while (true) {
      auto comma = rest.find(',');
      auto coding = trimmed_lower(rest.substr(0, comma));
      if (!coding.empty()) codings.push_back(coding);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return codings;
}

}  // namespace

std::optional<Refusal> framing_refusal(const RequestHead& head) {
  auto lengths = std::count_if(head.headers.begin(), head.headers.end(),
                               [](const auto& field) { return field.first == "content-length"; });
  bool listed = std::any_of(head.headers.begin(), head.headers.end(), [](const auto& field) {
    return field.first == "content-length" && field.second.find(',') != std::string::npos;
  });
  if (lengths > 1 || listed) return Refusal::UnclearLength;

  auto codings = transfer_codings(head);
  bool has_coding_field = std::any_of(head.headers.begin(), head.headers.end(),
                                      [](const auto& field) { return field.first == "transfer-encoding"; });
  if (!has_coding_field) return std::nullopt;
  if (head.version < 11) return Refusal::CodingInHttp10;
  if (lengths > 0) return Refusal::UnclearLength;
  // §6.3: without chunked last the body's end cannot be known.
  if (codings.empty() || codings.back() != "chunked") return Refusal::UnclearLength;
  if (std::count(codings.begin(), codings.end(), "chunked") > 1) return Refusal::UnclearLength;
  if (codings.size() > 1) return Refusal::UnknownCoding;
  return std::nullopt;
}

}  // namespace velmora::backend::httpd
