// The agent road's JSON reader: one pass over the text, positions, duplicates refused.
//
// TextSource is a source for the record readers of request_reading.h that reads straight
// from the bytes, without building a JSON value first. Only a `Body` is buffered whole
// (its `mode` may come after its field). Every refusal ends with " at line L column C":
// lines count from 1, the column is the number of bytes consumed on that line, taken
// where reading stopped. Containers nest at most kMaxJsonDepth deep. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "http/records.h"
#include "records/json_error.h"
#include "records/json_tree_source.h"
#include "records/read_try.h"

namespace velmora::json {

class TextSource {
 public:
  explicit TextSource(std::string_view text) : m_text(text) {}

  // After the record: only white space may follow.
  Result<void, ReadError> finish();

  template <class Visit>
  Result<void, ReadError> read_struct(std::string_view expecting, Visit&& visit) {
    VELMORA_TRY(before_value());
    int c = peek_after_whitespace();
    if (c == '[' || c == '{') {
      Shape shape = c == '[' ? Shape::Seq : Shape::Map;
      VELMORA_TRY(enter_container());
      m_frames.push_back({shape});
      if (auto read = visit(shape); !read.ok()) return leave_container_after(read.error());
      return leave_container();
    }
    if (c < 0) return peek_error("EOF while parsing a value");
    return peek_invalid_type(expecting);
  }

  template <class Element>
  Result<void, ReadError> read_seq(Element&& element) {
    VELMORA_TRY(before_value());
    int c = peek_after_whitespace();
    if (c == '[') {
      VELMORA_TRY(enter_container());
      m_frames.push_back({Shape::Seq});
      if (auto read = read_elements(element); !read.ok()) return leave_container_after(read.error());
      return leave_container();
    }
    if (c < 0) return peek_error("EOF while parsing a value");
    return peek_invalid_type("a sequence");
  }

  Result<std::optional<std::string_view>, ReadError> next_key();
  Result<bool, ReadError> next_element();
  // Each read fills the value it is given.
  Result<void, ReadError> read_string(std::string& into, std::string_view expecting = "a string");
  Result<void, ReadError> read_optional_string(std::optional<std::string>& into);
  Result<void, ReadError> read_u64(std::uint64_t& into, std::string_view expecting);
  Result<void, ReadError> skip_value();
  Result<void, ReadError> read_body(Body& into);

 private:
  struct Frame {
    Shape shape;
    bool first = true;
    bool pending_colon = false;
  };
  struct Number {
    Found::Kind kind = Found::Kind::Unsigned;  // Unsigned, Signed or Float
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
    Found found() const;
  };

  template <class Element>
  Result<void, ReadError> read_elements(Element& element) {
    bool more = false;
    for (;;) {
      VELMORA_TRY_ASSIGN(more, next_element());
      if (!more) return {};
      VELMORA_TRY(element());
    }
  }

  int peek() const { return m_pos < m_text.size() ? static_cast<unsigned char>(m_text[m_pos]) : -1; }
  int peek_after_whitespace();
  ReadError error_here(std::string message) const;
  ReadError peek_error(std::string message) const;
  ReadError& fix(ReadError& e) const;
  ReadError peek_invalid_type(std::string_view expecting);

  Result<void, ReadError> before_value();
  Result<void, ReadError> enter_container();
  Result<void, ReadError> leave_container();
  ReadError leave_container_after(ReadError e);
  Result<void, ReadError> end_container(Shape shape);

  Result<void, ReadError> parse_ident(std::string_view rest);
  Result<Number, ReadError> parse_number();
  Result<void, ReadError> parse_string(std::string& out, bool keep);
  Result<void, ReadError> parse_escape(std::string& out, bool keep);
  Result<std::uint16_t, ReadError> parse_hex4();
  Result<void, ReadError> buffer_value(Content& into);
  Result<void, ReadError> buffer_members(Content& into);
  Result<BodyTag, ReadError> read_tag();
  Result<BodyTag, ReadError> split_body(Shape shape, Content& rest);

  std::string_view m_text;
  std::size_t m_pos = 0;
  int m_depth = 0;
  std::vector<Frame> m_frames;
  std::string m_key;
};

}  // namespace velmora::json
