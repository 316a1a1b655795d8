/*
 * Turns bytes into padded base64 and back with two tables built at compile time: one gives two
 * characters for 12 bits, the other the value of a character or -1. Both directions work in groups
 * of three bytes and four characters, and only the last group can hold fewer bytes. Decoding gives
 * up at the first group that breaks the form, so no partial result gets out.
 */
#include "http/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace velmora::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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
    pairs[static_cast<std::size_t>(2 * i)] = kAlphabet[i >> 6];
    pairs[static_cast<std::size_t>(2 * i + 1)] = kAlphabet[i & 63];
  }
  return pairs;
}
constexpr auto kPairs = make_pairs();

}  // namespace

std::string encode(std::string_view bytes) {
  // Filling with '=' up front lets the tail branches write only their real characters: one
  // left-over byte gives two and leaves "==", two bytes give three and leave "=".
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  char* o = out.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    std::memcpy(o, &kPairs[2 * (v >> 12)], 2);
    std::memcpy(o + 2, &kPairs[2 * (v & 0xFFF)], 2);
    o += 4;
  }
  if (bytes.size() - i == 1) {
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

std::optional<std::string> decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    // Padding is looked for in the last group only; an '=' anywhere else finds -1 in the table and
    // is refused.
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t v = 0;
    for (int k = 0; k < 4 - pad; ++k) {
      std::int8_t d = kValues[static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)])];
      if (d < 0) return std::nullopt;
      v = (v << 6) | static_cast<std::uint32_t>(d);
    }
    if (pad == 0) {
      out += static_cast<char>(v >> 16);
      out += static_cast<char>((v >> 8) & 0xFF);
      out += static_cast<char>(v & 0xFF);
    } else if (pad == 1) {
      if (v & 0x3) return std::nullopt;  // two unused bits
      v >>= 2;
      out += static_cast<char>(v >> 8);
      out += static_cast<char>(v & 0xFF);
    } else {
      // "QQ==" gives 16 twice, so v is 0x410: the low four bits are zero and the shift leaves
      // 0x41, "A".
      if (v & 0xF) return std::nullopt;  // four unused bits
      v >>= 4;
      out += static_cast<char>(v);
    }
  }
  return out;
}

}  // namespace velmora::base64
