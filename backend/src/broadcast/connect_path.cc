/*
 * Splits the request target of a connecting client into an app key and an optional protocol
 * number, taking the text as it stands without percent-decoding, and leaves judging both values to
 * the caller.
 */
#include "broadcast/connect_path.h"

#include <charconv>

namespace velmora::backend {

namespace {

constexpr std::string_view kPrefix = "/app/";

std::optional<int> read_protocol(std::string_view query) {
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos || pair.substr(0, eq) != "protocol") continue;
    const std::string_view value = pair.substr(eq + 1);
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The whole value must be a number: "7" gives 7, while "7x" and an empty value give none. The
    // first protocol pair decides; later ones are not tried.
    if (error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
    return number;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ConnectPath> read_connect_path(std::string_view target) {
  if (!target.starts_with(kPrefix)) return std::nullopt;
  target.remove_prefix(kPrefix.size());
  const auto question = target.find('?');
  ConnectPath path;
  // Without a question mark the position is npos, and substr then takes all the rest as the key.
  path.app_key = std::string(target.substr(0, question));
  if (path.app_key.empty() || path.app_key.find('/') != std::string::npos) return std::nullopt;
  if (question != std::string_view::npos) path.protocol = read_protocol(target.substr(question + 1));
  return path;
}

}  // namespace velmora::backend
