#include "outbound/auth/ntlm_text.h"

namespace velmora::backend::auth {
namespace {

// Unicode's simple upper-case mapping, for the small letters of Latin-1 beyond ASCII:
// à to þ (but ÷) move by 0x20; ß has no single capital and stays; ÿ and µ have capitals
// only outside Latin-1.
std::optional<unsigned char> latin1_capital(unsigned char c) {
  if (c == 0xFF || c == 0xB5) return std::nullopt;
  if (c >= 0xE0 && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  return c;
}

}  // namespace

std::optional<std::string> ntlm_latin1(std::string_view text, NtlmField field) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead == 0) return std::nullopt;
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      continue;
    }
    // U+0080 to U+00FF are the two-byte forms led by C2 or C3; anything else is out of reach.
    if ((lead != 0xC2 && lead != 0xC3) || i + 1 >= text.size()) return std::nullopt;
    const auto next = static_cast<unsigned char>(text[++i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    unsigned char c = static_cast<unsigned char>(((lead & 0x03) << 6) | (next & 0x3F));
    if (field == NtlmField::UserName) {
      auto capital = latin1_capital(c);
      if (!capital) return std::nullopt;
      c = *capital;
    }
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace velmora::backend::auth
