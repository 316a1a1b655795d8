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
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/records.h"
#include "records/json_error.h"
#include "records/json_tree_source.h"

namespace velmora::json {

class TextSource {
 public:
  explicit TextSource(std::string_view text) : m_text(text) {}

  // After the record: only white space may follow.
  void finish();

  template <class Visit>
  auto read_struct(std::string_view expecting, Visit&& visit) {
    before_value();
    int c = peek_after_whitespace();
    if (c == '[' || c == '{') {
      Shape shape = c == '[' ? Shape::Seq : Shape::Map;
      enter_container();
      m_frames.push_back({shape});
      std::optional<decltype(visit(shape))> result;
      try {
        result.emplace(visit(shape));
      } catch (ReadError& e) {
        leave_container_after(e);
        throw;
      }
      leave_container();
      return std::move(*result);
    }
    if (c < 0) throw peek_error("EOF while parsing a value");
    throw peek_invalid_type(expecting);
  }

  template <class Element>
  void read_seq(Element&& element) {
    before_value();
    int c = peek_after_whitespace();
    if (c == '[') {
      enter_container();
      m_frames.push_back({Shape::Seq});
      try {
        while (next_element()) element();
      } catch (ReadError& e) {
        leave_container_after(e);
        throw;
      }
      leave_container();
      return;
    }
    if (c < 0) throw peek_error("EOF while parsing a value");
    throw peek_invalid_type("a sequence");
  }

  std::optional<std::string_view> next_key();
  bool next_element();
  std::string read_string(std::string_view expecting = "a string");
  std::optional<std::string> read_optional_string();
  std::uint64_t read_u64(std::string_view expecting);
  void skip_value();
  Body read_body();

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

  int peek() const { return m_pos < m_text.size() ? static_cast<unsigned char>(m_text[m_pos]) : -1; }
  int peek_after_whitespace();
  ReadError error_here(std::string message) const;
  ReadError peek_error(std::string message) const;
  ReadError& fix(ReadError& e) const;
  ReadError peek_invalid_type(std::string_view expecting);

  void before_value();
  void enter_container();
  void leave_container();
  void leave_container_after(ReadError& e);
  void end_container(Shape shape);

  void parse_ident(std::string_view rest);
  Number parse_number();
  void parse_string(std::string& out, bool keep);
  void parse_escape(std::string& out, bool keep);
  std::uint16_t parse_hex4();
  Content buffer_value();
  BodyTag read_tag();

  std::string_view m_text;
  std::size_t m_pos = 0;
  int m_depth = 0;
  std::vector<Frame> m_frames;
  std::string m_key;
};

}  // namespace velmora::json
