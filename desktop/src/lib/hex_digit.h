// The value of one hexadecimal digit, for the readers that decode percent escapes, chunk sizes
// and URL host numbers. Header-only, so every library can use it without a link dependency.
#pragma once

namespace velmora {

// The value of an ASCII hex digit in either case, or -1 for any other byte.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace velmora
