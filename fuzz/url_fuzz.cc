// URLs as pages and users write them: the input is one URL, or a base URL, a line feed
// and a URL to resolve against it. A URL the parser accepts must read back as itself: its
// serialisation parses again to the same serialisation (the URL Standard's round trip).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "http/url.h"

namespace {

void check_round_trip(const velmora::url::Url& url) {
  const std::string href = url.href();
  const auto again = velmora::url::parse(href);
  if (!again || again->href() != href) std::abort();
  (void)url.origin_key();
  (void)url.effective_port();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  if (line_end == std::string_view::npos) {
    if (auto url = velmora::url::parse(input)) check_round_trip(*url);
    return 0;
  }
  const auto base = velmora::url::parse(input.substr(0, line_end));
  if (base) check_round_trip(*base);
  if (auto url = velmora::url::parse(input.substr(line_end + 1), base ? &*base : nullptr)) check_round_trip(*url);
  return 0;
}
