#include "formats/capped_dump.h"

#include <iomanip>
#include <ostream>
#include <streambuf>
#include <utility>
#include <vector>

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

// Whether the text of `value` surely fits `limit`: a bound on it from a walk that stops as
// soon as the bound passes the limit (every character escaped at its longest, every number
// at its longest, every line indented at its depth).
bool surely_fits(const Value& value, int indent, std::size_t limit) {
  const std::size_t per_level = indent > 0 ? static_cast<std::size_t>(indent) : 0;
  std::size_t bound = 0;
  std::vector<std::pair<const Value*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [at, depth] = pending.back();
    pending.pop_back();
    // A line of its own (two, for a container's closing bracket), a separator and a number.
    bound += 2 * (per_level * depth + 2) + 32;
    if (at->is_string()) bound += 6 * at->get_ref<const std::string&>().size() + 2;
    if (at->is_object()) {
      for (const auto& [key, child] : at->items()) {
        bound += 6 * key.size() + 4;
        pending.emplace_back(&child, depth + 1);
      }
    } else if (at->is_array()) {
      for (const Value& child : *at) pending.emplace_back(&child, depth + 1);
    }
    if (bound > limit) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> capped_dump(const Value& value, int indent, std::size_t limit) {
  if (limit == 0) return std::nullopt;
  // Most texts are far within the limit; the document type's own writer is the faster.
  if (surely_fits(value, indent, limit))
    return value.dump(indent > 0 ? indent : -1, ' ', false, Value::error_handler_t::replace);
  std::string out;
  CappedBuffer buffer(out, limit);
  std::ostream stream(&buffer);
  stream.exceptions(std::ios::badbit);
  try {
    // A width asks the document type for indented text, with that many spaces a level.
    stream << std::setw(indent < 0 ? 0 : indent) << value;
  } catch (const Full&) {
    return std::nullopt;
  } catch (const Value::type_error&) {
    // A text that is not UTF-8, which no document holds; the stream cannot replace it.
    return std::nullopt;
  }
  return out;
}

}  // namespace velmora::backend::formats
