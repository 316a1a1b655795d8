/*
 * Draws the values one send uses for its time, nonce, UUID and dynamic variables, and carries them
 * through JSON and back. fresh reads the system clock and passes the time to at, which draws the
 * random parts once and stores them, so repeated uses of a name agree within one object. to_json
 * and from_json walk the same kDynamicNames list, so what one writes the other can read.
 */
#include "sending/send_values.h"

#include <chrono>
#include <cstdio>

#include "base/ascii.h"
#include "outbound/auth/codecs.h"
#include "outbound/auth/crypto.h"
#include "outbound/auth/signature_builder.h"

namespace velmora::backend::sending {
namespace {

constexpr std::string_view kAlphaNumeric = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// A uniform number below `bound`, by rejection so that no value is more likely.
std::uint32_t uniform(std::uint32_t bound) {
  // The largest multiple of bound that UINT32_MAX can hold. For 62 it is 4294967292, so the four
  // highest draws are thrown away and each remainder is equally likely. bound must not be 0.
  const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  for (;;) {
    std::uint32_t n = 0;
    const std::string b = auth::random_bytes(4);
    // Without the unsigned cast a negative char would be sign-extended and overwrite the bytes
    // already gathered.
    for (char c : b) n = (n << 8) | static_cast<unsigned char>(c);
    if (n < limit) return n % bound;
  }
}

char alphanumeric() { return kAlphaNumeric[uniform(static_cast<std::uint32_t>(kAlphaNumeric.size()))]; }

}  // namespace

// RFC 9562 §5.4: version 4, variant 10.
std::string uuid_v4() {
  std::string b = auth::random_bytes(16);
  // Only the high bits change: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF in byte 8.
  b[6] = static_cast<char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3F) | 0x80);
  const std::string h = hex_encode(b);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

SendValues SendValues::fresh() {
  return at(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
}

SendValues SendValues::at(std::int64_t now_ms) {
  SendValues v;
  v.now_ms = now_ms;
  v.nonce = hex_encode(auth::random_bytes(16));
  v.uuid = uuid_v4();
  std::string mailbox;
  for (int i = 0; i < 10; ++i) mailbox += kAlphaNumeric[uniform(36)];  // lower case and digits
  // $guid, $randomUUID and the uuid field are separate draws. $timestamp is in whole seconds, so
  // 1700000000123 gives "1700000000", and $randomInt runs from 0 to 1000 inclusive.
  v.dynamic = {
      {"$guid", uuid_v4()},
      {"$randomUUID", uuid_v4()},
      {"$timestamp", std::to_string(v.now_ms / 1000)},
      {"$isoTimestamp", auth::iso_time(v.now_ms)},
      {"$randomInt", std::to_string(uniform(1001))},
      {"$randomAlphaNumeric", std::string(1, alphanumeric())},
      {"$randomBoolean", uniform(2) ? "true" : "false"},
      {"$randomEmail", mailbox + "@example.com"},
  };
  return v;
}

nlohmann::ordered_json SendValues::to_json() const {
  nlohmann::ordered_json names = nlohmann::ordered_json::object();
  // at() throws on a missing name, so each entry of kDynamicNames needs a value in SendValues::at.
  for (const char* name : kDynamicNames) names[name] = dynamic.at(name);
  return {{"now_ms", now_ms}, {"dynamic", std::move(names)}, {"nonce", nonce}, {"uuid", uuid}};
}

// One missing or mistyped member refuses the whole value, so no partly filled object is returned.
// Names outside kDynamicNames are ignored, and the texts are taken as given without a check of
// their format.
std::optional<SendValues> SendValues::from_json(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto now = value.find("now_ms");
  auto names = value.find("dynamic");
  auto nonce = value.find("nonce");
  auto uuid = value.find("uuid");
  if (now == value.end() || !now->is_number_integer() || names == value.end() || !names->is_object() ||
      nonce == value.end() || !nonce->is_string() || uuid == value.end() || !uuid->is_string()) {
    return std::nullopt;
  }
  SendValues v;
  v.now_ms = now->get<std::int64_t>();
  v.nonce = nonce->get<std::string>();
  v.uuid = uuid->get<std::string>();
  for (const char* name : kDynamicNames) {
    auto it = names->find(name);
    if (it == names->end() || !it->is_string()) return std::nullopt;
    v.dynamic[name] = it->get<std::string>();
  }
  return v;
}

}  // namespace velmora::backend::sending
