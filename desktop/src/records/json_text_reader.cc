#include "records/json_text_reader.h"

#include <cmath>
#include <cstdlib>

#include "base/ascii.h"
#include "base/utf8.h"
#include "limits/limits.h"
#include "records/request_reading.h"

namespace velmora::json {
namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofList = "EOF while parsing a list";

}  // namespace

Found TextSource::Number::found() const {
  if (kind == Found::Kind::Signed) return Found::of_signed(i);
  if (kind == Found::Kind::Float) return Found::of_float(f);
  return Found::of_unsigned(u);
}

int TextSource::peek_after_whitespace() {
  while (m_pos < m_text.size()) {
    char c = m_text[m_pos];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
    ++m_pos;
  }
  return peek();
}

namespace {
ReadError at(std::string_view text, std::size_t index, std::string message) {
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return {std::move(message), line, index - line_start};
}
}  // namespace

ReadError TextSource::error_here(std::string message) const { return at(m_text, m_pos, std::move(message)); }

ReadError TextSource::peek_error(std::string message) const {
  return at(m_text, std::min(m_text.size(), m_pos + 1), std::move(message));
}

ReadError& TextSource::fix(ReadError& e) const {
  if (!e.positioned()) {
    ReadError placed = error_here(e.message);
    e.line = placed.line;
    e.column = placed.column;
  }
  return e;
}

void TextSource::finish() {
  if (peek_after_whitespace() >= 0) throw peek_error("trailing characters");
}

void TextSource::before_value() {
  if (m_frames.empty()) return;
  Frame& f = m_frames.back();
  if (f.shape != Shape::Map || !f.pending_colon) return;
  f.pending_colon = false;
  int c = peek_after_whitespace();
  if (c == ':') {
    ++m_pos;
    return;
  }
  if (c < 0) throw peek_error(std::string(kEofObject));
  throw peek_error("expected `:`");
}

void TextSource::enter_container() {
  if (m_depth + 1 > kMaxJsonDepth) throw peek_error("recursion limit exceeded");
  ++m_depth;
  ++m_pos;
}

void TextSource::leave_container() {
  Shape shape = m_frames.back().shape;
  m_frames.pop_back();
  --m_depth;
  end_container(shape);
}

void TextSource::leave_container_after(ReadError& e) {
  try {
    leave_container();
  } catch (ReadError&) {
    // The first refusal is the one reported; the container's end is only looked at.
  }
  fix(e);
}

void TextSource::end_container(Shape shape) {
  int c = peek_after_whitespace();
  if (shape == Shape::Map) {
    if (c == '}') {
      ++m_pos;
      return;
    }
    if (c == ',') throw peek_error("trailing comma");
    if (c < 0) throw peek_error(std::string(kEofObject));
    throw peek_error("trailing characters");
  }
  if (c == ']') {
    ++m_pos;
    return;
  }
  if (c == ',') {
    ++m_pos;
    if (peek_after_whitespace() == ']') throw peek_error("trailing comma");
    throw peek_error("trailing characters");
  }
  if (c < 0) throw peek_error(std::string(kEofList));
  throw peek_error("trailing characters");
}

std::optional<std::string_view> TextSource::next_key() {
  Frame& f = m_frames.back();
  int c = peek_after_whitespace();
  if (c == '}') return std::nullopt;
  if (c == ',' && !f.first) {
    ++m_pos;
    c = peek_after_whitespace();
  } else if (c >= 0) {
    if (!f.first) throw peek_error("expected `,` or `}`");
    f.first = false;
  } else {
    throw peek_error(std::string(kEofObject));
  }
  if (c == '"') {
    ++m_pos;
    m_key.clear();
    parse_string(m_key, true);
    f.pending_colon = true;
    return std::string_view(m_key);
  }
  if (c == '}') throw peek_error("trailing comma");
  if (c < 0) throw peek_error(std::string(kEofValue));
  throw peek_error("key must be a string");
}

bool TextSource::next_element() {
  Frame& f = m_frames.back();
  int c = peek_after_whitespace();
  if (c == ']') return false;
  if (c == ',' && !f.first) {
    ++m_pos;
    c = peek_after_whitespace();
  } else if (c >= 0) {
    if (!f.first) throw peek_error("expected `,` or `]`");
    f.first = false;
  } else {
    throw peek_error(std::string(kEofList));
  }
  if (c == ']') throw peek_error("trailing comma");
  if (c < 0) throw peek_error(std::string(kEofValue));
  return true;
}

std::string TextSource::read_string(std::string_view expecting) {
  before_value();
  int c = peek_after_whitespace();
  if (c == '"') {
    ++m_pos;
    std::string s;
    parse_string(s, true);
    return s;
  }
  if (c < 0) throw peek_error(std::string(kEofValue));
  throw peek_invalid_type(expecting);
}

std::optional<std::string> TextSource::read_optional_string() {
  before_value();
  if (peek_after_whitespace() == 'n') {
    ++m_pos;
    parse_ident("ull");
    return std::nullopt;
  }
  return read_string();
}

std::uint64_t TextSource::read_u64(std::string_view expecting) {
  before_value();
  int c = peek_after_whitespace();
  if (c < 0) throw peek_error(std::string(kEofValue));
  if (c != '-' && !is_ascii_digit(c)) throw peek_invalid_type(expecting);
  Number n = parse_number();
  if (n.kind == Found::Kind::Unsigned) return n.u;
  ReadError e =
      n.kind == Found::Kind::Signed ? invalid_value(n.found(), expecting) : invalid_type(n.found(), expecting);
  throw fix(e);
}

ReadError TextSource::peek_invalid_type(std::string_view expecting) {
  ReadError e;
  switch (peek()) {
    case 'n':
      ++m_pos;
      parse_ident("ull");
      e = invalid_type(Found::null(), expecting);
      break;
    case 't':
      ++m_pos;
      parse_ident("rue");
      e = invalid_type(Found::of_bool(true), expecting);
      break;
    case 'f':
      ++m_pos;
      parse_ident("alse");
      e = invalid_type(Found::of_bool(false), expecting);
      break;
    case '"': {
      ++m_pos;
      std::string s;
      parse_string(s, true);
      e = invalid_type(Found::of_string(s), expecting);
      break;
    }
    case '[':
      e = invalid_type(Found::seq(), expecting);
      break;
    case '{':
      e = invalid_type(Found::map(), expecting);
      break;
    default:
      if (peek() == '-' || is_ascii_digit(peek())) {
        e = invalid_type(parse_number().found(), expecting);
        break;
      }
      return peek_error("expected value");
  }
  return fix(e);
}

void TextSource::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (m_pos >= m_text.size()) throw error_here(std::string(kEofValue));
    char c = m_text[m_pos++];
    if (c != expected) throw error_here("expected ident");
  }
}

TextSource::Number TextSource::parse_number() {
  const std::size_t start = m_pos;
  bool negative = false;
  if (peek() == '-') {
    negative = true;
    ++m_pos;
  }
  if (m_pos >= m_text.size()) throw error_here(std::string(kEofValue));
  const std::size_t digits_start = m_pos;
  char first = m_text[m_pos++];
  if (first == '0') {
    if (is_ascii_digit(peek())) throw peek_error("invalid number");
  } else if (first >= '1' && first <= '9') {
    while (is_ascii_digit(peek())) ++m_pos;
  } else {
    throw error_here("invalid number");
  }
  const std::size_t digits_end = m_pos;
  bool is_float = false;
  if (peek() == '.') {
    ++m_pos;
    if (!is_ascii_digit(peek())) {
      throw peek_error(peek() < 0 ? std::string(kEofValue) : std::string("invalid number"));
    }
    while (is_ascii_digit(peek())) ++m_pos;
    is_float = true;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++m_pos;
    if (peek() == '+' || peek() == '-') ++m_pos;
    if (m_pos >= m_text.size()) throw error_here(std::string(kEofValue));
    if (!is_ascii_digit(m_text[m_pos++])) throw error_here("invalid number");
    while (is_ascii_digit(peek())) ++m_pos;
    is_float = true;
  }

  Number n;
  if (!is_float) {
    std::uint64_t value = 0;
    bool overflow = false;
    for (std::size_t i = digits_start; i < digits_end; ++i) {
      std::uint64_t d = static_cast<std::uint64_t>(m_text[i] - '0');
      if (value > (UINT64_MAX - d) / 10) {
        overflow = true;
        break;
      }
      value = value * 10 + d;
    }
    if (!overflow && !negative) {
      n.kind = Found::Kind::Unsigned;
      n.u = value;
      return n;
    }
    // A negative zero and magnitudes beyond the integer types are read as floating point.
    if (!overflow && value != 0 && value <= (std::uint64_t{1} << 63)) {
      n.kind = Found::Kind::Signed;
      n.i = value == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(value);
      return n;
    }
  }
  std::string text(m_text.substr(start, m_pos - start));
  n.kind = Found::Kind::Float;
  n.f = std::strtod(text.c_str(), nullptr);
  if (std::isinf(n.f)) throw error_here("number out of range");
  return n;
}

std::uint16_t TextSource::parse_hex4() {
  if (m_text.size() - m_pos < 4) {
    m_pos = m_text.size();
    throw error_here(std::string(kEofString));
  }
  std::uint16_t v = 0;
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    int h = hex_digit_value(m_text[m_pos + static_cast<std::size_t>(k)]);
    if (h < 0) ok = false;
    v = static_cast<std::uint16_t>((v << 4) | (h < 0 ? 0 : h));
  }
  m_pos += 4;
  if (!ok) throw error_here("invalid escape");
  return v;
}

void TextSource::parse_escape(std::string& out, bool keep) {
  if (m_pos >= m_text.size()) throw error_here(std::string(kEofString));
  char c = m_text[m_pos++];
  char plain = 0;
  switch (c) {
    case '"':
      plain = '"';
      break;
    case '\\':
      plain = '\\';
      break;
    case '/':
      plain = '/';
      break;
    case 'b':
      plain = '\b';
      break;
    case 'f':
      plain = '\f';
      break;
    case 'n':
      plain = '\n';
      break;
    case 'r':
      plain = '\r';
      break;
    case 't':
      plain = '\t';
      break;
    case 'u': {
      std::uint32_t n = parse_hex4();
      if (!keep) return;
      if (n >= 0xDC00 && n <= 0xDFFF) throw error_here("lone leading surrogate in hex escape");
      if (n < 0xD800 || n > 0xDBFF) {
        append_utf8(out, n);
        return;
      }
      for (char want : {'\\', 'u'}) {
        if (m_pos >= m_text.size()) throw error_here(std::string(kEofString));
        if (m_text[m_pos++] != want) throw error_here("unexpected end of hex escape");
      }
      std::uint32_t n2 = parse_hex4();
      if (n2 < 0xDC00 || n2 > 0xDFFF) throw error_here("lone leading surrogate in hex escape");
      append_utf8(out, (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
      return;
    }
    default:
      throw error_here("invalid escape");
  }
  if (keep) out += plain;
}

void TextSource::parse_string(std::string& out, bool keep) {
  std::size_t start = m_pos;
  const std::size_t n = m_text.size();
  for (;;) {
    while (m_pos < n) {
      unsigned char b = static_cast<unsigned char>(m_text[m_pos]);
      if (b == '"' || b == '\\' || b < 0x20) break;
      ++m_pos;
    }
    if (m_pos == n) throw error_here(std::string(kEofString));
    char b = m_text[m_pos];
    if (b == '"') {
      if (keep) out.append(m_text.substr(start, m_pos - start));
      ++m_pos;
      if (keep && !is_valid_utf8(out)) throw error_here("invalid unicode code point");
      return;
    }
    if (b == '\\') {
      if (keep) out.append(m_text.substr(start, m_pos - start));
      ++m_pos;
      parse_escape(out, keep);
      start = m_pos;
      continue;
    }
    if (keep) ++m_pos;
    throw error_here("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

void TextSource::skip_value() {
  before_value();
  int c = peek_after_whitespace();
  if (c < 0) throw peek_error(std::string(kEofValue));
  switch (c) {
    case 'n':
      ++m_pos;
      parse_ident("ull");
      return;
    case 't':
      ++m_pos;
      parse_ident("rue");
      return;
    case 'f':
      ++m_pos;
      parse_ident("alse");
      return;
    case '"': {
      ++m_pos;
      std::string unused;
      parse_string(unused, false);
      return;
    }
    case '[': {
      enter_container();
      if (peek_after_whitespace() != ']') {
        if (peek() < 0) throw peek_error(std::string(kEofList));
        for (;;) {
          skip_value();
          int d = peek_after_whitespace();
          if (d == ',') {
            ++m_pos;
            continue;
          }
          if (d == ']') break;
          if (d < 0) throw peek_error(std::string(kEofList));
          throw peek_error("expected `,` or `]`");
        }
      }
      ++m_pos;
      --m_depth;
      return;
    }
    case '{': {
      enter_container();
      if (peek_after_whitespace() != '}') {
        for (;;) {
          int d = peek_after_whitespace();
          if (d < 0) throw peek_error(std::string(kEofObject));
          if (d != '"') throw peek_error("key must be a string");
          ++m_pos;
          std::string unused;
          parse_string(unused, false);
          d = peek_after_whitespace();
          if (d < 0) throw peek_error(std::string(kEofObject));
          if (d != ':') throw peek_error("expected `:`");
          ++m_pos;
          skip_value();
          d = peek_after_whitespace();
          if (d == ',') {
            ++m_pos;
            continue;
          }
          if (d == '}') break;
          if (d < 0) throw peek_error(std::string(kEofObject));
          throw peek_error("expected `,` or `}`");
        }
      }
      ++m_pos;
      --m_depth;
      return;
    }
    default:
      if (c == '-' || is_ascii_digit(c)) {
        parse_number();
        return;
      }
      throw peek_error("expected value");
  }
}

Content TextSource::buffer_value() {
  before_value();
  Content v;
  int c = peek_after_whitespace();
  if (c < 0) throw peek_error(std::string(kEofValue));
  switch (c) {
    case 'n':
      ++m_pos;
      parse_ident("ull");
      return v;
    case 't':
    case 'f':
      ++m_pos;
      parse_ident(c == 't' ? "rue" : "alse");
      v.kind = Found::Kind::Bool;
      v.boolean = c == 't';
      return v;
    case '"':
      ++m_pos;
      v.kind = Found::Kind::String;
      parse_string(v.string, true);
      return v;
    case '[':
    case '{': {
      Shape shape = c == '[' ? Shape::Seq : Shape::Map;
      v.kind = c == '[' ? Found::Kind::Seq : Found::Kind::Map;
      enter_container();
      m_frames.push_back({shape});
      try {
        if (shape == Shape::Seq) {
          while (next_element()) v.items.push_back(buffer_value());
        } else {
          while (auto key = next_key()) {
            std::string name(*key);
            v.members.push_back({std::move(name), buffer_value()});
          }
        }
      } catch (ReadError& e) {
        leave_container_after(e);
        throw;
      }
      leave_container();
      return v;
    }
    default:
      if (c == '-' || is_ascii_digit(c)) {
        Number n = parse_number();
        v.kind = n.kind;
        v.unsigned_value = n.u;
        v.signed_value = n.i;
        v.float_value = n.f;
        return v;
      }
      throw peek_error("expected value");
  }
}

BodyTag TextSource::read_tag() {
  std::string tag = read_string("variant identifier");
  auto known = body_tag_from(tag);
  if (!known) {
    ReadError e = unknown_body_variant(tag);
    throw fix(e);
  }
  return *known;
}

Body TextSource::read_body() {
  before_value();
  int c = peek_after_whitespace();
  if (c < 0) throw peek_error(std::string(kEofValue));
  if (c != '{' && c != '[') throw peek_invalid_type("internally tagged enum Body");

  // The whole body is buffered: its tag may come after the variant's field.
  Shape shape = c == '[' ? Shape::Seq : Shape::Map;
  Content rest;
  rest.kind = c == '[' ? Found::Kind::Seq : Found::Kind::Map;
  std::optional<BodyTag> tag;
  enter_container();
  m_frames.push_back({shape});
  try {
    if (shape == Shape::Map) {
      while (auto key = next_key()) {
        if (*key == "mode") {
          if (tag) throw duplicate_field("mode");
          tag = read_tag();
        } else {
          std::string name(*key);
          rest.members.push_back({std::move(name), buffer_value()});
        }
      }
    } else if (next_element()) {
      tag = read_tag();
      while (next_element()) rest.items.push_back(buffer_value());
    }
    if (!tag) throw missing_field("mode");
  } catch (ReadError& e) {
    leave_container_after(e);
    throw;
  }
  leave_container();
  TreeSource<ContentNodes> variant(rest, Flavor::Buffered);
  return read_body_variant(*tag, variant);
}

}  // namespace velmora::json
