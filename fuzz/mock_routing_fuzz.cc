// A call to a mock server against saved requests and examples, both from outside (the
// caller, and whoever saved the collection). The input is lines:
//   METHOD PATH                     the call
//   name:TEXT / code:TEXT           the choosing headers, when sent
//   METHOD URL                      a saved request
//   \tSTATUS\tNAME\tTYPE\tBODY      an example of the request above (STATUS "-": none)
//   \t\tKEY:VALUE                   a header of the example above
// Whatever was saved, a reply keeps the promises of the mock's contract: a final status,
// no header that breaks framing or acts on the caller's origin, no line breaks or NULs in
// what it sends as a header, no body where its status frames none, and the safety headers.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "mocks/routing.h"

namespace {

using namespace velmora::backend;

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The text before the next `separator`; `rest` keeps what follows it.
std::string_view take(std::string_view& rest, char separator) {
  const std::size_t at = rest.find(separator);
  const std::string_view field = rest.substr(0, at);
  rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
  return field;
}

bool sendable(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void check(const mocks::MockReply& reply) {
  if (reply.status < 200 || reply.status > 599) std::abort();
  if (!sendable(reply.content_type)) std::abort();
  static constexpr std::string_view kNever[] = {"set-cookie",     "refresh",           "clear-site-data",
                                                "content-length", "transfer-encoding", "connection"};
  std::size_t safety = 0;
  for (const auto& [name, value] : reply.headers) {
    if (name.empty() || !sendable(name) || !sendable(value)) std::abort();
    for (char c : name) {
      if (!velmora::is_token_char(c)) std::abort();
    }
    for (std::string_view never : kNever) {
      if (velmora::equals_ignore_case(name, never)) std::abort();
    }
    if (velmora::equals_ignore_case(name, "x-content-type-options") && value == "nosniff") ++safety;
    if (velmora::equals_ignore_case(name, "content-security-policy") && value == "sandbox") ++safety;
  }
  if (safety < 2) std::abort();
  // A reply to HEAD loses its body in the HTTP layer, whatever status it has.
  const bool bodiless = reply.status == 204 || reply.status == 205 || reply.status == 304;
  if (bodiless && !reply.body.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(data), size));
  if (lines.empty()) return 0;
  std::string_view call = lines[0];
  const std::string_view method = take(call, ' ');
  const std::string_view path = call;

  std::optional<std::string_view> name, code;
  std::vector<mocks::MockRoute> routes;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.starts_with("name:")) {
      name = line.substr(5);
    } else if (line.starts_with("code:")) {
      code = line.substr(5);
    } else if (line.starts_with("\t\t")) {
      if (routes.empty() || routes.back().examples.empty()) continue;
      line.remove_prefix(2);
      const std::string_view key = take(line, ':');
      routes.back().examples.back().headers.push_back({std::string(key), std::string(line)});
    } else if (line.starts_with("\t")) {
      if (routes.empty()) continue;
      line.remove_prefix(1);
      formats::Example example;
      const std::string_view status = take(line, '\t');
      if (status != "-")
        example.status =
            static_cast<int>(std::clamp(std::strtol(std::string(status).c_str(), nullptr, 10), -100000L, 100000L));
      example.name = take(line, '\t');
      example.content_type = take(line, '\t');
      example.body = line;
      routes.back().examples.push_back(std::move(example));
    } else {
      const std::string_view route_method = take(line, ' ');
      routes.push_back({std::string(route_method), mocks::route_path(line), {}});
    }
  }
  check(mocks::answer(routes, method, path, name, code));
  return 0;
}
