/*
 * Draws eight random bytes from OpenSSL and prints them as two unsigned 32-bit decimals joined by
 * a dot, throwing if the generator fails.
 */
#include "broadcast/socket_id.h"

#include <openssl/rand.h>

#include <cstdint>
#include <stdexcept>

namespace velmora::backend {

std::string random_socket_id() {
  std::uint32_t parts[2];
  if (RAND_bytes(reinterpret_cast<unsigned char*>(parts), sizeof parts) != 1) {
    throw std::runtime_error("The system's random generator failed.");
  }
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]);
}

}  // namespace velmora::backend
