// A response as a server sends it, captured as the HTTP client hands it over and written
// out as the record the page gets. The input is the head (interim heads, trailers and
// folded lines included), fed a line at a time, then after a NUL byte the body, fed in
// pieces. The record never holds more body than the cap, says truncated exactly when
// more came, carries its body either as text or as base64, and is written as JSON the page
// can read, whatever bytes the server sent.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/base64.h"
#include "http/response_capture.h"
#include "records/record_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kCap = 256;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  std::string_view head = input.substr(0, nul);
  std::string_view body = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  velmora::ResponseCapture capture(kCap);
  while (!head.empty()) {
    const std::size_t end = head.find('\n');
    const std::size_t take = end == std::string_view::npos ? head.size() : end + 1;
    capture.on_header_line(head.substr(0, take));
    head.remove_prefix(take);
  }
  std::size_t given = 0;
  for (std::size_t piece = 1; !body.empty(); piece = piece * 2 + 1) {
    const std::string_view part = body.substr(0, piece);
    body.remove_prefix(part.size());
    given += part.size();
    if (!capture.on_body(part)) break;
  }
  given += body.size();

  const velmora::HttpResponse response = capture.finish(7, "http://example.test/", "127.0.0.1");
  if (response.size > kCap || response.truncated != (given > kCap)) std::abort();
  if (response.body.has_value() == response.body_base64.has_value()) std::abort();
  if (response.body_base64 && velmora::base64::decode(*response.body_base64)->size() != response.size) std::abort();
  if (!nlohmann::json::accept(velmora::write_http_response(response))) std::abort();
  (void)velmora::write_http_response_value(response).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return 0;
}
