/*
 * Checks by hand that a text starts with a scheme, then lets libcurl parse it and returns the
 * address and scheme as libcurl writes them back. The scheme check comes first so that a relative
 * text gets its own message.
 */
#include "update/address.h"

#include "base/ascii.h"
#include "base/curl_handles.h"

namespace velmora {
namespace {

// RFC 3986 §3.1: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":".
bool has_scheme(std::string_view text) {
  // Only the first colon counts: "host/a:b" fails at the slash, and "1a:b" fails because a scheme
  // starts with a letter.
  std::size_t colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  if (!is_ascii_alpha(text[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    char c = text[i];
    if (!is_ascii_alnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

Result<std::string> get_part(CURLU* handle, CURLUPart part) {
  char* raw = nullptr;
  CURLUcode code = curl_url_get(handle, part, &raw, 0);
  // Takes ownership before the code is checked, so the text is released on both paths.
  CurlText owned(raw);
  if (code != CURLUE_OK) return Error{curl_url_strerror(code)};
  return std::string(raw);
}

}  // namespace

Result<AbsoluteUrl> parse_absolute_url(std::string_view text) {
  if (!has_scheme(text)) return Error{"relative URL without a base"};
  CurlUrl handle(curl_url());
  if (!handle) return Error{"out of memory"};
  // The parser takes C strings; an embedded NUL would silently cut the address.
  if (text.find('\0') != std::string_view::npos) return Error{"Malformed input to a URL function"};
  // A string_view need not end in NUL, which c_str() guarantees.
  std::string owned(text);
  CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) return Error{curl_url_strerror(code)};
  auto written = get_part(handle.get(), CURLUPART_URL);
  if (!written) return Error{written.error()};
  auto scheme = get_part(handle.get(), CURLUPART_SCHEME);
  if (!scheme) return Error{scheme.error()};
  return AbsoluteUrl{std::move(*written), std::move(*scheme)};
}

}  // namespace velmora
