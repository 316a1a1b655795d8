#include "httpd/form.h"

#include "base/ascii.h"

namespace velmora::backend::httpd {

namespace {

std::string decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
               hex_digit_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> form_value(std::string_view encoded, std::string_view name) {
  while (!encoded.empty()) {
    auto amp = encoded.find('&');
    auto pair = encoded.substr(0, amp);
    auto eq = pair.find('=');
    if (decoded(pair.substr(0, eq)) == name) {
      return eq == std::string_view::npos ? std::string() : decoded(pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    encoded.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

}  // namespace velmora::backend::httpd
