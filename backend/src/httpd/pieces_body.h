// A reply body written from three pieces: its own text, bytes kept elsewhere and shared
// (a kept list, say) and a text after them, so a large kept value goes out as it is kept,
// without being copied into every reply.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace velmora::backend::httpd {

struct PiecesBody {
  struct value_type {
    std::string head;
    std::shared_ptr<const std::string> shared;  // may be null
    std::string tail;

    std::size_t size() const { return head.size() + (shared ? shared->size() : 0) + tail.size(); }
    void clear() {
      head.clear();
      shared.reset();
      tail.clear();
    }
  };

  static std::uint64_t size(const value_type& body) { return body.size(); }

  class writer {
   public:
    using const_buffers_type = std::array<boost::asio::const_buffer, 3>;

    template <bool IsRequest, class Fields>
    writer(const boost::beast::http::header<IsRequest, Fields>&, const value_type& body) : m_body(body) {}

    void init(boost::beast::error_code& ec) { ec = {}; }

    // All three at once: the serializer takes them as one sequence and writes what fits.
    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
      ec = {};
      auto shared = m_body.shared ? boost::asio::buffer(*m_body.shared) : boost::asio::const_buffer();
      return std::pair<const_buffers_type, bool>{
          {boost::asio::buffer(m_body.head), shared, boost::asio::buffer(m_body.tail)}, false};
    }

   private:
    const value_type& m_body;
  };
};

}  // namespace velmora::backend::httpd
