#include "outbound/auth/codecs.h"

#include "base/ascii.h"
#include "base/base64.h"

namespace velmora::backend::auth {

std::string base64url(std::string_view bytes) {
  std::string out = base64::encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

std::optional<std::string> decode_base64_key(std::string_view text) {
  std::string standard;
  standard.reserve(text.size() + 3);
  for (char c : text) {
    if (is_ascii_space(c)) continue;
    standard += c == '-' ? '+' : c == '_' ? '/' : c;
  }
  while (standard.size() % 4 != 0) standard += '=';
  auto decoded = base64::decode(standard);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

}  // namespace velmora::backend::auth
