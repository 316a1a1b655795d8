/*
 * Reads JSON straight from text, moving one cursor, m_pos, forward while callers pull keys,
 * elements and values. A container is entered with enter_container plus a pushed frame, walked
 * with next_key or next_element, and closed with leave_container; the frame remembers whether a
 * first member was seen and whether a colon is still owed. Value readers begin with before_value,
 * which settles that colon. Faults come back as ReadError, with the position taken from the
 * cursor. A request body is buffered into a Content tree first and then read again as its variant.
 */
#include "records/json_text_reader.h"

#include <cmath>
#include <cstdlib>

#include "base/ascii.h"
#include "base/utf8.h"
#include "limits/limits.h"
#include "records/request_reading.h"

namespace velmora::json {
namespace {

// Also used when a literal or a number is cut short by the end of the text, as in "tru" or "1.".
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

// Skips the four whitespace characters JSON allows and leaves m_pos on the next byte. Callers take
// a negative result as the end of the text.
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

// Points at the byte about to be read, one further than error_here, which points at the last byte
// consumed. At the end of the text there is no further byte, so the index is capped.
ReadError TextSource::peek_error(std::string message) const {
  return at(m_text, std::min(m_text.size(), m_pos + 1), std::move(message));
}

// Adds the current position only if none is set, so the place found by the innermost reader
// survives outer calls.
ReadError& TextSource::fix(ReadError& e) const {
  if (!e.positioned()) {
    ReadError placed = error_here(e.message);
    e.line = placed.line;
    e.column = placed.column;
  }
  return e;
}

Result<void, ReadError> TextSource::finish() {
  if (peek_after_whitespace() >= 0) return peek_error("trailing characters");
  return {};
}

// next_key leaves the colon unread and marks it as pending; the value reader consumes it here.
// Outside a map, or once the colon has been taken, this does nothing, so readers that call one
// another may each call it.
Result<void, ReadError> TextSource::before_value() {
  if (m_frames.empty()) return {};
  Frame& f = m_frames.back();
  if (f.shape != Shape::Map || !f.pending_colon) return {};
  f.pending_colon = false;
  int c = peek_after_whitespace();
  if (c == ':') {
    ++m_pos;
    return {};
  }
  if (c < 0) return peek_error(std::string(kEofObject));
  return peek_error("expected `:`");
}

Result<void, ReadError> TextSource::enter_container() {
  // A container at depth kMaxJsonDepth itself is still accepted. The check precedes any change, so
  // a refusal leaves depth and cursor as they were and the caller has not yet pushed a frame.
  if (m_depth + 1 > kMaxJsonDepth) return peek_error("recursion limit exceeded");
  ++m_depth;
  ++m_pos;
  return {};
}

Result<void, ReadError> TextSource::leave_container() {
  // Copied first because the frame is gone before the closing bracket is read.
  Shape shape = m_frames.back().shape;
  m_frames.pop_back();
  --m_depth;
  return end_container(shape);
}

// Leaving first moves the cursor past a closing bracket that is in place, and only then is an
// unpositioned error placed. For the body "{}", the missing `mode` is therefore reported at column
// 2, after the brace. An error that already has a position keeps it.
ReadError TextSource::leave_container_after(ReadError e) {
  // The first refusal is the one reported; the container's end is only looked at.
  (void)leave_container();
  fix(e);
  return e;
}

// The reader may stop before a container is exhausted, so this checks that only the closing
// bracket is left.
Result<void, ReadError> TextSource::end_container(Shape shape) {
  int c = peek_after_whitespace();
  if (shape == Shape::Map) {
    if (c == '}') {
      ++m_pos;
      return {};
    }
    if (c == ',') return peek_error("trailing comma");
    if (c < 0) return peek_error(std::string(kEofObject));
    return peek_error("trailing characters");
  }
  if (c == ']') {
    ++m_pos;
    return {};
  }
  if (c == ',') {
    // The comma is consumed to see what follows: a bracket means a trailing comma, anything else
    // means items the reader did not ask for.
    ++m_pos;
    if (peek_after_whitespace() == ']') return peek_error("trailing comma");
    return peek_error("trailing characters");
  }
  if (c < 0) return peek_error(std::string(kEofList));
  return peek_error("trailing characters");
}

// Returns an empty optional at '}' without consuming it; leave_container does that. The returned
// view points into m_key, which the next call clears, so a caller that needs the name longer must
// copy it.
Result<std::optional<std::string_view>, ReadError> TextSource::next_key() {
  Frame& f = m_frames.back();
  int c = peek_after_whitespace();
  if (c == '}') return std::optional<std::string_view>();
  if (c == ',' && !f.first) {
    ++m_pos;
    c = peek_after_whitespace();
  } else if (c >= 0) {
    if (!f.first) return peek_error("expected `,` or `}`");
    f.first = false;
  } else {
    return peek_error(std::string(kEofObject));
  }
  if (c == '"') {
    ++m_pos;
    m_key.clear();
    VELMORA_TRY(parse_string(m_key, true));
    f.pending_colon = true;
    return std::optional<std::string_view>(m_key);
  }
  if (c == '}') return peek_error("trailing comma");
  if (c < 0) return peek_error(std::string(kEofValue));
  return peek_error("key must be a string");
}

// Only tells whether an item follows; the value itself is left for the caller to read. A closing
// ']' stays unread. In "[1 2]" the second call finds '2' where a comma is due and refuses it.
Result<bool, ReadError> TextSource::next_element() {
  Frame& f = m_frames.back();
  int c = peek_after_whitespace();
  if (c == ']') return false;
  if (c == ',' && !f.first) {
    ++m_pos;
    c = peek_after_whitespace();
  } else if (c >= 0) {
    if (!f.first) return peek_error("expected `,` or `]`");
    // A comma before the first item is not consumed here, so the value reader meets it and refuses
    // it.
    f.first = false;
  } else {
    return peek_error(std::string(kEofList));
  }
  if (c == ']') return peek_error("trailing comma");
  if (c < 0) return peek_error(std::string(kEofValue));
  return true;
}

Result<void, ReadError> TextSource::read_string(std::string& into, std::string_view expecting) {
  VELMORA_TRY(before_value());
  int c = peek_after_whitespace();
  if (c == '"') {
    ++m_pos;
    into.clear();
    return parse_string(into, true);
  }
  if (c < 0) return peek_error(std::string(kEofValue));
  return peek_invalid_type(expecting);
}

Result<void, ReadError> TextSource::read_optional_string(std::optional<std::string>& into) {
  VELMORA_TRY(before_value());
  if (peek_after_whitespace() == 'n') {
    ++m_pos;
    into.reset();
    return parse_ident("ull");
  }
  // before_value has already cleared the pending colon, so the second call inside read_string does
  // not look for another one.
  return read_string(into.emplace());
}

Result<void, ReadError> TextSource::read_u64(std::uint64_t& into, std::string_view expecting) {
  VELMORA_TRY(before_value());
  int c = peek_after_whitespace();
  if (c < 0) return peek_error(std::string(kEofValue));
  if (c != '-' && !is_ascii_digit(c)) return peek_invalid_type(expecting);
  Number n;
  VELMORA_TRY_ASSIGN(n, parse_number());
  if (n.kind == Found::Kind::Unsigned) {
    into = n.u;
    return {};
  }
  // -5 is an integer out of range, hence an invalid value, while 1.5 is of the wrong type.
  // Integers above the 64-bit range and -0 arrive as floating point and so count as a wrong type
  // too. `into` is not touched in either case.
  ReadError e =
      n.kind == Found::Kind::Signed ? invalid_value(n.found(), expecting) : invalid_type(n.found(), expecting);
  return fix(e);
}

// A refusal of what starts here, read whole so that the message can name it; a fault met
// while reading it is the refusal instead.
ReadError TextSource::peek_invalid_type(std::string_view expecting) {
  ReadError e;
  switch (peek()) {
    case 'n':
      ++m_pos;
      VELMORA_TRY(parse_ident("ull"));
      e = invalid_type(Found::null(), expecting);
      break;
    case 't':
      ++m_pos;
      VELMORA_TRY(parse_ident("rue"));
      e = invalid_type(Found::of_bool(true), expecting);
      break;
    case 'f':
      ++m_pos;
      VELMORA_TRY(parse_ident("alse"));
      e = invalid_type(Found::of_bool(false), expecting);
      break;
    case '"': {
      ++m_pos;
      std::string s;
      VELMORA_TRY(parse_string(s, true));
      e = invalid_type(Found::of_string(s), expecting);
      break;
    }
    case '[':
      // Arrays and objects are named from their opening bracket alone; the contents are not read
      // and the cursor stays on the bracket.
      e = invalid_type(Found::seq(), expecting);
      break;
    case '{':
      e = invalid_type(Found::map(), expecting);
      break;
    default:
      if (peek() == '-' || is_ascii_digit(peek())) {
        Number n;
        VELMORA_TRY_ASSIGN(n, parse_number());
        e = invalid_type(n.found(), expecting);
        break;
      }
      return peek_error("expected value");
  }
  return fix(e);
}

// Takes the letters after the first, which the caller has consumed. A wrong letter is consumed
// before the error, so the reported column is that of the letter.
Result<void, ReadError> TextSource::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (m_pos >= m_text.size()) return error_here(std::string(kEofValue));
    char c = m_text[m_pos++];
    if (c != expected) return error_here("expected ident");
  }
  return {};
}

// Checks the JSON number grammar by hand, then picks the narrowest meaning: unsigned, signed for
// negative integers, otherwise floating point. A fraction or exponent forces floating point, so
// 1.0 is not an integer.
Result<TextSource::Number, ReadError> TextSource::parse_number() {
  const std::size_t start = m_pos;
  bool negative = false;
  if (peek() == '-') {
    negative = true;
    ++m_pos;
  }
  if (m_pos >= m_text.size()) return error_here(std::string(kEofValue));
  const std::size_t digits_start = m_pos;
  char first = m_text[m_pos++];
  if (first == '0') {
    // A leading zero must stand alone before the fraction or exponent, so "01" is refused.
    if (is_ascii_digit(peek())) return peek_error("invalid number");
  } else if (first >= '1' && first <= '9') {
    while (is_ascii_digit(peek())) ++m_pos;
  } else {
    return error_here("invalid number");
  }
  const std::size_t digits_end = m_pos;
  bool is_float = false;
  if (peek() == '.') {
    ++m_pos;
    if (!is_ascii_digit(peek())) {
      return peek_error(peek() < 0 ? std::string(kEofValue) : std::string("invalid number"));
    }
    while (is_ascii_digit(peek())) ++m_pos;
    is_float = true;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++m_pos;
    if (peek() == '+' || peek() == '-') ++m_pos;
    if (m_pos >= m_text.size()) return error_here(std::string(kEofValue));
    if (!is_ascii_digit(m_text[m_pos++])) return error_here("invalid number");
    while (is_ascii_digit(peek())) ++m_pos;
    is_float = true;
  }

  Number n;
  if (!is_float) {
    std::uint64_t value = 0;
    bool overflow = false;
    for (std::size_t i = digits_start; i < digits_end; ++i) {
      std::uint64_t d = static_cast<std::uint64_t>(m_text[i] - '0');
      // Tests before multiplying, since unsigned arithmetic would wrap silently.
      // 18446744073709551615 passes: its last digit 5 allows a prefix up to 1844674407370955161.
      // With a last digit of 6 the limit is one lower and the number overflows.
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
      // 2^63 has no positive int64 counterpart, so negating it would overflow; INT64_MIN is
      // returned directly.
      n.i = value == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(value);
      return n;
    }
  }
  // strtod needs a terminated string, which a slice of the text is not. Something like 1e400 comes
  // back infinite and is refused below.
  std::string text(m_text.substr(start, m_pos - start));
  n.kind = Found::Kind::Float;
  n.f = std::strtod(text.c_str(), nullptr);
  if (std::isinf(n.f)) return error_here("number out of range");
  return n;
}

// All four characters are consumed before a bad digit is reported, so the position lies after the
// group. Fewer than four left counts as an unfinished string.
Result<std::uint16_t, ReadError> TextSource::parse_hex4() {
  if (m_text.size() - m_pos < 4) {
    m_pos = m_text.size();
    return error_here(std::string(kEofString));
  }
  std::uint16_t v = 0;
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    int h = hex_digit_value(m_text[m_pos + static_cast<std::size_t>(k)]);
    if (h < 0) ok = false;
    v = static_cast<std::uint16_t>((v << 4) | (h < 0 ? 0 : h));
  }
  m_pos += 4;
  if (!ok) return error_here("invalid escape");
  return v;
}

Result<void, ReadError> TextSource::parse_escape(std::string& out, bool keep) {
  if (m_pos >= m_text.size()) return error_here(std::string(kEofString));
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
      std::uint32_t n = 0;
      VELMORA_TRY_ASSIGN(n, parse_hex4());
      if (!keep) return {};
      if (n >= 0xDC00 && n <= 0xDFFF) return error_here("lone leading surrogate in hex escape");
      if (n < 0xD800 || n > 0xDBFF) {
        append_utf8(out, n);
        return {};
      }
      for (char want : {'\\', 'u'}) {
        if (m_pos >= m_text.size()) return error_here(std::string(kEofString));
        if (m_text[m_pos++] != want) return error_here("unexpected end of hex escape");
      }
      std::uint32_t n2 = 0;
      VELMORA_TRY_ASSIGN(n2, parse_hex4());
      if (n2 < 0xDC00 || n2 > 0xDFFF) return error_here("lone leading surrogate in hex escape");
      append_utf8(out, (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
      return {};
    }
    default:
      return error_here("invalid escape");
  }
  if (keep) out += plain;
  return {};
}

// Starts just after the opening quote and ends just after the closing one. Plain runs are appended
// in one piece and escapes are decoded between them. With `keep` false, `out` stays empty and the
// UTF-8 check is skipped. That check covers the whole of `out`, so callers pass it in empty.
Result<void, ReadError> TextSource::parse_string(std::string& out, bool keep) {
  std::size_t start = m_pos;
  const std::size_t n = m_text.size();
  for (;;) {
    while (m_pos < n) {
      unsigned char b = static_cast<unsigned char>(m_text[m_pos]);
      if (b == '"' || b == '\\' || b < 0x20) break;
      ++m_pos;
    }
    if (m_pos == n) return error_here(std::string(kEofString));
    char b = m_text[m_pos];
    if (b == '"') {
      if (keep) out.append(m_text.substr(start, m_pos - start));
      ++m_pos;
      if (keep && !is_valid_utf8(out)) return error_here("invalid unicode code point");
      return {};
    }
    if (b == '\\') {
      if (keep) out.append(m_text.substr(start, m_pos - start));
      ++m_pos;
      VELMORA_TRY(parse_escape(out, keep));
      // The next plain run begins after the escape; otherwise its raw characters would be copied
      // as well.
      start = m_pos;
      continue;
    }
    // The reported position depends on `keep`: a kept string counts the control character as
    // consumed, a skipped one stops before it.
    if (keep) ++m_pos;
    return error_here("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

// Walks a value without storing it, but still checks its syntax and the nesting limit. No frames
// are pushed: this function reads commas and colons itself, and before_value in the nested calls
// finds nothing pending.
Result<void, ReadError> TextSource::skip_value() {
  VELMORA_TRY(before_value());
  int c = peek_after_whitespace();
  if (c < 0) return peek_error(std::string(kEofValue));
  switch (c) {
    case 'n':
      ++m_pos;
      return parse_ident("ull");
    case 't':
      ++m_pos;
      return parse_ident("rue");
    case 'f':
      ++m_pos;
      return parse_ident("alse");
    case '"': {
      ++m_pos;
      std::string unused;
      return parse_string(unused, false);
    }
    case '[': {
      VELMORA_TRY(enter_container());
      if (peek_after_whitespace() != ']') {
        if (peek() < 0) return peek_error(std::string(kEofList));
        for (;;) {
          VELMORA_TRY(skip_value());
          int d = peek_after_whitespace();
          if (d == ',') {
            // After a comma a value must follow, so "[1,]" is refused as "expected value" here,
            // not as a trailing comma.
            ++m_pos;
            continue;
          }
          if (d == ']') break;
          if (d < 0) return peek_error(std::string(kEofList));
          return peek_error("expected `,` or `]`");
        }
      }
      ++m_pos;
      --m_depth;
      return {};
    }
    case '{': {
      VELMORA_TRY(enter_container());
      if (peek_after_whitespace() != '}') {
        for (;;) {
          int d = peek_after_whitespace();
          if (d < 0) return peek_error(std::string(kEofObject));
          if (d != '"') return peek_error("key must be a string");
          ++m_pos;
          std::string unused;
          VELMORA_TRY(parse_string(unused, false));
          d = peek_after_whitespace();
          if (d < 0) return peek_error(std::string(kEofObject));
          if (d != ':') return peek_error("expected `:`");
          ++m_pos;
          VELMORA_TRY(skip_value());
          d = peek_after_whitespace();
          if (d == ',') {
            ++m_pos;
            continue;
          }
          if (d == '}') break;
          if (d < 0) return peek_error(std::string(kEofObject));
          return peek_error("expected `,` or `}`");
        }
      }
      ++m_pos;
      --m_depth;
      return {};
    }
    default:
      if (c == '-' || is_ascii_digit(c)) {
        Result<Number, ReadError> n = parse_number();
        if (!n.ok()) return n.error();
        return {};
      }
      return peek_error("expected value");
  }
}

// One value into `into`, a Content as it is constructed: a buffered body fills its vectors in
// place rather than moving each value into them.
Result<void, ReadError> TextSource::buffer_value(Content& into) {
  VELMORA_TRY(before_value());
  int c = peek_after_whitespace();
  if (c < 0) return peek_error(std::string(kEofValue));
  switch (c) {
    case 'n':
      ++m_pos;
      // Null sets nothing, so `into` must be freshly constructed.
      return parse_ident("ull");
    case 't':
    case 'f':
      ++m_pos;
      VELMORA_TRY(parse_ident(c == 't' ? "rue" : "alse"));
      into.kind = Found::Kind::Bool;
      into.boolean = c == 't';
      return {};
    case '"':
      ++m_pos;
      into.kind = Found::Kind::String;
      return parse_string(into.string, true);
    case '[':
    case '{': {
      into.kind = c == '[' ? Found::Kind::Seq : Found::Kind::Map;
      VELMORA_TRY(enter_container());
      m_frames.push_back({c == '[' ? Shape::Seq : Shape::Map});
      // Both ways out go through a leave call, so the frame and the depth are taken back after a
      // failure too.
      if (auto read = buffer_members(into); !read.ok()) return leave_container_after(read.error());
      return leave_container();
    }
    default:
      if (c == '-' || is_ascii_digit(c)) {
        Number n;
        VELMORA_TRY_ASSIGN(n, parse_number());
        into.kind = n.kind;
        // All three number fields are copied; `kind` tells which of them holds the value.
        into.unsigned_value = n.u;
        into.signed_value = n.i;
        into.float_value = n.f;
        return {};
      }
      return peek_error("expected value");
  }
}

// The items or members of the container just entered, up to its end, into `into`.
Result<void, ReadError> TextSource::buffer_members(Content& into) {
  if (into.kind == Found::Kind::Seq) {
    bool more = false;
    for (;;) {
      VELMORA_TRY_ASSIGN(more, next_element());
      if (!more) return {};
      VELMORA_TRY(buffer_value(into.items.emplace_back()));
    }
  }
  std::optional<std::string_view> key;
  for (;;) {
    VELMORA_TRY_ASSIGN(key, next_key());
    if (!key) return {};
    // The name is kept before the value is read: the key's text is overwritten by the value's keys.
    ContentMember& member = into.members.emplace_back();
    member.name = *key;
    VELMORA_TRY(buffer_value(member.value));
  }
}

// An unknown name has been read in full by then, so the error is placed after its closing quote.
Result<BodyTag, ReadError> TextSource::read_tag() {
  std::string tag;
  VELMORA_TRY(read_string(tag, "variant identifier"));
  auto known = body_tag_from(tag);
  if (!known) {
    ReadError e = unknown_body_variant(tag);
    return fix(e);
  }
  return *known;
}

// Accepts an object with a `mode` member or an array whose first item is the tag. Anything else is
// refused by type.
Result<void, ReadError> TextSource::read_body(Body& into) {
  VELMORA_TRY(before_value());
  int c = peek_after_whitespace();
  if (c < 0) return peek_error(std::string(kEofValue));
  if (c != '{' && c != '[') return peek_invalid_type("internally tagged enum Body");

  // The whole body is buffered: its tag may come after the variant's field.
  Shape shape = c == '[' ? Shape::Seq : Shape::Map;
  Content rest;
  // Set before splitting because buffer_members looks at this kind to choose between items and
  // members.
  rest.kind = c == '[' ? Found::Kind::Seq : Found::Kind::Map;
  VELMORA_TRY(enter_container());
  m_frames.push_back({shape});
  Result<BodyTag, ReadError> tag = split_body(shape, rest);
  if (!tag.ok()) return leave_container_after(tag.error());
  // The closing bracket is checked before the variant is read, so a syntax fault in the body is
  // reported ahead of a fault in the variant's fields.
  VELMORA_TRY(leave_container());
  TreeSource<ContentNodes> variant(rest, Flavor::Buffered);
  return read_body_variant(*tag, variant, into);
}

// The body just entered up to its end: the tag is returned, every other member or item
// buffered into `rest`.
Result<BodyTag, ReadError> TextSource::split_body(Shape shape, Content& rest) {
  std::optional<BodyTag> tag;
  if (shape == Shape::Map) {
    std::optional<std::string_view> key;
    for (;;) {
      VELMORA_TRY_ASSIGN(key, next_key());
      if (!key) break;
      if (*key == "mode") {
        // Refused on sight of the second key, before its value is read. Repeats of other names are
        // buffered in order, without a check here.
        if (tag) return duplicate_field("mode");
        VELMORA_TRY_ASSIGN(tag, read_tag());
      } else {
        ContentMember& member = rest.members.emplace_back();
        member.name = *key;
        VELMORA_TRY(buffer_value(member.value));
      }
    }
  } else {
    bool more = false;
    // In an array the tag must come first, and the items after it go to `rest`. An empty array
    // leaves the tag unset and is reported as a missing `mode`.
    VELMORA_TRY_ASSIGN(more, next_element());
    if (more) {
      VELMORA_TRY_ASSIGN(tag, read_tag());
      VELMORA_TRY(buffer_members(rest));
    }
  }
  if (!tag) return missing_field("mode");
  return *tag;
}

}  // namespace velmora::json
