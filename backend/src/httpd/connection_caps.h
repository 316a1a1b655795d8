// Counting open connections per client address and in total.
//
// The server asks admit() for every accepted connection and calls release() when
// an admitted one ends. Addresses with no open connection are forgotten, so the
// table is never larger than the connections it counts. Not thread-safe: the
// server's I/O thread is its only user.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

#include "httpd/message.h"

namespace velmora::backend::httpd {

class ConnectionCaps {
 public:
  ConnectionCaps(std::size_t max_total, std::size_t max_per_address)
      : m_max_total(max_total), m_max_per_address(max_per_address) {}

  // Counts the connection and returns nothing, or the refusal when a cap is full
  // (AddressFull is checked first: it names the client's own part of the problem).
  [[nodiscard]] std::optional<Refusal> admit(const std::string& address);
  void release(const std::string& address);

  std::size_t total() const { return m_total; }

 private:
  std::size_t m_max_total;
  std::size_t m_max_per_address;
  std::size_t m_total = 0;
  std::unordered_map<std::string, std::size_t> m_per_address;
};

}  // namespace velmora::backend::httpd
