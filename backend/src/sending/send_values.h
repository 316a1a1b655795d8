// The values that are made once per send: its moment, the eight dynamic variables
// ({{$guid}}, {{$randomUUID}}, {{$timestamp}}, {{$isoTimestamp}}, {{$randomInt}},
// {{$randomAlphaNumeric}}, {{$randomBoolean}}, {{$randomEmail}}) and the nonce and UUID the
// signers use. Every reference to one name in one send gets the same value.
//
// A prepare's values can be written out and read back, so that what a local send stores in
// history is what really went out (same dynamic values, timestamps, nonces and signatures).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "outbound/auth/authorize.h"

namespace velmora::backend::sending {

struct SendValues {
  std::int64_t now_ms = 0;
  std::map<std::string, std::string, std::less<>> dynamic;  // the eight names, each with its value
  std::string nonce;                                        // 32 lower-case hex digits
  std::string uuid;                                         // UUID v4

  // New values from the clock and OpenSSL's random generator.
  static SendValues fresh();
  // New random values for the moment `now_ms` (milliseconds since the Unix epoch).
  static SendValues at(std::int64_t now_ms);
  // {now_ms, dynamic, nonce, uuid}.
  nlohmann::ordered_json to_json() const;
  // Nothing unless every member is there with the right type and all eight names are given.
  static std::optional<SendValues> from_json(const nlohmann::json& value);

  auth::SigningValues signing() const { return {now_ms, nonce, uuid}; }
};

// A new random UUID, version 4 (RFC 9562 §5.4), in lower-case hex.
std::string uuid_v4();

// The eight dynamic names, in the client's order.
inline constexpr const char* kDynamicNames[] = {"$guid",      "$randomUUID",         "$timestamp",     "$isoTimestamp",
                                                "$randomInt", "$randomAlphaNumeric", "$randomBoolean", "$randomEmail"};

}  // namespace velmora::backend::sending
