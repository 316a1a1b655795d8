// A name as one line of text: every C0 control character (NUL to US, TAB, CR and LF
// among them) and DEL dropped, then the spaces at either end. Names show in lists, titles,
// mail subjects and terminals, where such a byte would end a line early, hide what follows
// or start an escape sequence. Every other byte, UTF-8 included, stays as it is.
// Header-only and pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

inline std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) continue;
    if (byte == ' ' && out.empty()) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace velmora
