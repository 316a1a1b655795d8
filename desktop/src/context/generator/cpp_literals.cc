#include "context/generator/cpp_literals.h"

#include <cstdio>

namespace velmora::generator {

std::string cpp_string(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      // "??x" would be read as a trigraph by older compilers.
      case '?':
        out += "\\?";
        break;
      default:
        if (byte < 0x20 || byte >= 0x7f) {
          // Octal escapes stop after three digits, so the next byte can never join them.
          char escape[5];
          std::snprintf(escape, sizeof escape, "\\%03o", byte);
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string cpp_byte_array(std::string_view bytes) {
  std::string out = "{";
  std::size_t column = 0;
  for (const char c : bytes) {
    out += std::to_string(static_cast<unsigned char>(c));
    out += ',';
    if (++column % 32 == 0) out += '\n';
  }
  out += '}';
  return out;
}

}  // namespace velmora::generator
