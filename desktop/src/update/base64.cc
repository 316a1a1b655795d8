/*
 * Decodes with libsodium and, only when that fails, scans the text again to say what is wrong with
 * it. The scan checks symbols first, then padding and length.
 */
#include "update/base64.h"

#include <sodium.h>

namespace velmora {
namespace {

int symbol_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Expects a text that decoding has refused; the last message is reached by elimination.
std::string describe_fault(std::string_view text) {
  std::size_t data_end = text.find('=');
  if (data_end == std::string_view::npos) data_end = text.size();
  for (std::size_t i = 0; i < data_end; ++i) {
    if (symbol_value(text[i]) < 0) {
      return "Invalid symbol " + std::to_string(static_cast<unsigned char>(text[i])) + ", offset " + std::to_string(i) + ".";
    }
  }
  for (std::size_t i = data_end; i < text.size(); ++i) {
    if (text[i] != '=') {
      return symbol_value(text[i]) < 0
                 ? "Invalid symbol " + std::to_string(static_cast<unsigned char>(text[i])) + ", offset " + std::to_string(i) + "."
                 : std::string("Invalid padding");
    }
  }
  // A single symbol in the last group cannot carry a whole byte.
  if (data_end % 4 == 1) return "Invalid input length: " + std::to_string(data_end);
  if (text.size() % 4 != 0 || text.size() - data_end > 2) return "Invalid padding";
  // Keeps data_end - 1 below from wrapping round.
  if (data_end == 0) return "Invalid padding";
  // Bits after the last whole byte must be zero.
  std::size_t last = data_end - 1;
  // For "QR==", R has the value 17, whose low four bits are not zero, so the text is "Invalid last
  // symbol 82, offset 1."
  return "Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[last])) + ", offset " + std::to_string(last) + ".";
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (sodium_init() < 0) return Error{"The signature library could not be initialised."};
  // Room for the longest result: 7 symbols give at most 5 bytes, and this reserves 6.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  int rc = sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                             nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL);
  // Because an end pointer is passed, libsodium does not itself refuse trailing text. "QQ==QQ=="
  // stops after four characters and is caught by the comparison.
  if (rc != 0 || end != text.data() + text.size()) return Error{describe_fault(text)};
  out.resize(length);
  return out;
}

}  // namespace velmora
