/*
 * Encodes three bytes at a time through a table of character pairs, and decodes four symbols at a
 * time through a table from byte to 6-bit value. Both tables are built at compile time from the
 * one alphabet, so the two directions cannot drift apart. The decoding loop only detects that a
 * text is wrong; it then hands the whole text to a second scan that works out the message, which
 * keeps that work off the path of good input.
 */
#include "base/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace velmora::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes outside the alphabet map to -1, and so does "=", which is how padding in a wrong place
// gets refused.
constexpr std::array<std::int8_t, 256> make_values() {
  std::array<std::int8_t, 256> values{};
  for (auto& v : values) v = -1;
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}
constexpr auto kValues = make_values();

// Two output characters per 12 input bits: half the table look-ups of one per 6 bits.
constexpr std::array<char, 8192> make_pairs() {
  std::array<char, 8192> pairs{};
  for (int i = 0; i < 4096; ++i) {
    // Entry i holds the symbols of its high and low six bits: i = 1 gives "AB".
    pairs[static_cast<std::size_t>(2 * i)] = kAlphabet[i >> 6];
    pairs[static_cast<std::size_t>(2 * i + 1)] = kAlphabet[i & 63];
  }
  return pairs;
}
constexpr auto kPairs = make_pairs();

bool in_alphabet(char c) { return kValues[static_cast<unsigned char>(c)] >= 0; }

std::string invalid_symbol(std::string_view text, std::size_t at, std::string_view which) {
  return "Invalid " + std::string(which) + std::to_string(static_cast<unsigned char>(text[at])) + ", offset " +
         std::to_string(at) + ".";
}

// Why a text that is not canonical base64 was refused: the first symbol outside the
// alphabet, then the padding and length, then the unused bits of the last symbol.
std::string describe_fault(std::string_view text) {
  std::size_t data_end = text.find('=');
  if (data_end == std::string_view::npos) data_end = text.size();
  for (std::size_t i = 0; i < data_end; ++i) {
    if (!in_alphabet(text[i])) return invalid_symbol(text, i, "symbol ");
  }
  for (std::size_t i = data_end; i < text.size(); ++i) {
    if (text[i] != '=')
      return in_alphabet(text[i]) ? std::string("Invalid padding") : invalid_symbol(text, i, "symbol ");
  }
  // A single symbol in the last group cannot carry a whole byte.
  if (data_end % 4 == 1) return "Invalid input length: " + std::to_string(data_end);
  if (text.size() % 4 != 0 || text.size() - data_end > 2 || data_end == 0) return "Invalid padding";
  // Correct only for a text decode has refused: with symbols, padding and length all ruled out,
  // nonzero unused bits are the one fault left.
  return invalid_symbol(text, data_end - 1, "last symbol ");
}

}  // namespace

std::string encode(std::string_view bytes) {
  // Rounds up to whole groups and fills them with "=", so the tail below writes only its data
  // symbols: 4 bytes give 8 characters, the last two left as padding.
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  char* o = out.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // "Man" is 0x4D616E: the upper 12 bits, 0x4D6, give "TW" and the lower, 0x16E, give "Fu".
    std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    std::memcpy(o, &kPairs[2 * (v >> 12)], 2);
    std::memcpy(o + 2, &kPairs[2 * (v & 0xFFF)], 2);
    o += 4;
  }
  if (bytes.size() - i == 1) {
    // The missing bytes count as zero, which leaves the unused bits zero as decode demands: "M"
    // becomes "TQ==".
    std::uint32_t v = p[i] << 16;
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
  } else if (bytes.size() - i == 2) {
    std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8);
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
  }
  return out;
}

Result<std::string> decode(std::string_view text) {
  if (text.size() % 4 != 0) return Error{describe_fault(text)};
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    // Padding is recognised only at the end of the last group; any other "=" reaches the table and
    // fails there.
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t v = 0;
    for (int k = 0; k < 4 - pad; ++k) {
      std::int8_t d = kValues[static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)])];
      if (d < 0) return Error{describe_fault(text)};
      v = (v << 6) | static_cast<std::uint32_t>(d);
    }
    if (pad == 0) {
      out += static_cast<char>(v >> 16);
      out += static_cast<char>((v >> 8) & 0xFF);
      out += static_cast<char>(v & 0xFF);
    } else if (pad == 1) {
      // Without this check several texts would decode to the same bytes: "TWE=" is "Ma", and
      // "TWF=" would be too.
      if (v & 0x3) return Error{describe_fault(text)};  // two unused bits
      v >>= 2;
      out += static_cast<char>(v >> 8);
      out += static_cast<char>(v & 0xFF);
    } else {
      if (v & 0xF) return Error{describe_fault(text)};  // four unused bits
      // Two symbols hold 12 bits, of which the top eight are the byte: "TQ==" gives 0x4D0, then
      // 0x4D.
      v >>= 4;
      out += static_cast<char>(v);
    }
  }
  return out;
}

}  // namespace velmora::base64
