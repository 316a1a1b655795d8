#include "formats/capped_dump.h"

#include <iomanip>
#include <ostream>
#include <streambuf>

namespace velmora::backend::formats {
namespace {

// Thrown by the buffer when the text passes its limit; the stream hands it on, since it is
// told to throw on a bad write, and it never leaves capped_dump.
struct Full {};

// Appends to a string, up to the limit. The document type writes through an output stream
// only, so the limit has to sit in the stream's buffer.
class CappedBuffer : public std::streambuf {
 public:
  CappedBuffer(std::string& out, std::size_t limit) : m_out(out), m_limit(limit) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (m_out.size() >= m_limit) throw Full{};
    m_out.push_back(traits_type::to_char_type(c));
    return c;
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (static_cast<std::size_t>(n) > m_limit - m_out.size()) throw Full{};
    m_out.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::string& m_out;
  std::size_t m_limit;
};

}  // namespace

std::optional<std::string> capped_dump(const Value& value, int indent, std::size_t limit) {
  std::string out;
  CappedBuffer buffer(out, limit);
  std::ostream stream(&buffer);
  stream.exceptions(std::ios::badbit);
  try {
    // A width asks the document type for indented text, with that many spaces a level.
    stream << std::setw(indent < 0 ? 0 : indent) << value;
  } catch (const Full&) {
    return std::nullopt;
  }
  return out;
}

}  // namespace velmora::backend::formats
