// Counting open connections per client address and in total, for the HTTP layer and
// the broadcast websockets alike.
//
// A server asks admit() for every accepted connection and calls release() when an
// admitted one ends. Addresses with no open connection are forgotten, so the table is
// never larger than the connections it counts. Not thread-safe: its owner serialises
// the calls (a mutex, or one strand).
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
  [[nodiscard]] std::optional<Refusal> admit(const std::string& address) {
    auto [entry, added] = m_per_address.try_emplace(address, 0);
    std::optional<Refusal> refused;
    if (entry->second >= m_max_per_address) {
      refused = Refusal::AddressFull;
    } else if (m_total >= m_max_total) {
      refused = Refusal::ServerFull;
    }
    if (refused) {
      if (added) m_per_address.erase(entry);
      return refused;
    }
    ++entry->second;
    ++m_total;
    return std::nullopt;
  }

  void release(const std::string& address) {
    auto entry = m_per_address.find(address);
    if (entry == m_per_address.end()) return;
    --m_total;
    if (--entry->second == 0) m_per_address.erase(entry);
  }

  std::size_t total() const { return m_total; }

 private:
  std::size_t m_max_total;
  std::size_t m_max_per_address;
  std::size_t m_total = 0;
  std::unordered_map<std::string, std::size_t> m_per_address;
};

}  // namespace velmora::backend::httpd
