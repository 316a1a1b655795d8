/*
 * Parses URL text by the WHATWG URL standard and writes the result back out as text. parse cleans
 * the input and runs a Parser over it: a state machine that walks the bytes, gathers pieces in a
 * shared buffer and files them into the Url it will return. Host text goes through parse_host,
 * which chooses between IPv6, opaque and domain handling; a domain ending in a number must be an
 * IPv4 address. A refusal at any level comes back as an empty optional, so callers get no
 * half-built Url.
 */
#include "http/url.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "base/ascii.h"

namespace velmora::url {
namespace {

// Lies outside 0 to 255, the range at() gives for real bytes, so no input byte can be taken for
// the end.
constexpr int kEof = -1;

// §1.3 Percent-encoded bytes: the encode sets, as predicates over one byte. Bytes of
// multi-byte UTF-8 sequences are above U+007E and so in every set.
bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
bool in_fragment_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool in_query_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool in_special_query_set(unsigned char c) { return in_query_set(c) || c == '\''; }
// Like the other sets it leaves "%" out, so an escape already in the input, such as "%2F", passes
// through instead of becoming "%252F".
bool in_path_set(unsigned char c) { return in_query_set(c) || c == '?' || c == '`' || c == '{' || c == '}'; }
bool in_userinfo_set(unsigned char c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
         c == '|';
}

// Works on one byte at a time: "é" in UTF-8 is C3 A9 and comes out as "%C3%A9". The byte must be
// unsigned, or the shift could index outside kHex.
template <class Set>
void percent_encode(std::string& out, unsigned char c, Set in_set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (in_set(c)) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  } else {
    out += static_cast<char>(c);
  }
}

bool is_forbidden_host(unsigned char c) {
  switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}
// Stricter than the opaque host check: domains were percent-decoded once already, so a "%" still
// present, as from "%2541", is refused rather than decoded again.
bool is_forbidden_domain(unsigned char c) { return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// -1 means no default port, which is also the answer for "file"; is_special_scheme therefore names
// that scheme separately.
int special_default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}
bool is_special_scheme(std::string_view scheme) { return special_default_port(scheme) >= 0 || scheme == "file"; }

// §4.4: a Windows drive letter is an ASCII letter followed by ":" or "|".
bool is_windows_drive_letter(std::string_view s, bool normalized_only = false) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || (!normalized_only && s[1] == '|'));
}
// The letter counts only when it is a whole segment: "C:/x" and "C|" match, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Escaped dots count as dots because the path buffer keeps escapes as typed; "/a/%2e%2e/b" thus
// climbs out of "a" and gives "/b".
bool is_single_dot(std::string_view s) { return s == "." || equals_ignore_case(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignore_case(s, ".%2e") || equals_ignore_case(s, "%2e.") || equals_ignore_case(s, "%2e%2e");
}

// §3.5 IPv4 number parser.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  // The prefix picks the radix: "0x1F" is 31, "017" is 15 and "08" fails because 8 is no octal
  // digit. A lone "0" is too short for either prefix and stays decimal.
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  // Only a bare "0x" gets here empty, and it counts as zero.
  if (s.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : s) {
    int d;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      d = hex_digit_value(c);
    } else if (radix == 10 && is_ascii_digit(c)) {
      d = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      d = c - '0';
    } else {
      return std::nullopt;
    }
    // Anything past 2^32 fails later; cap to keep the arithmetic in range.
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
    // The ceiling lies above 2^32, the largest limit parse_ipv4 tests, so a capped number is still
    // refused there.
    if (value > (std::uint64_t{1} << 40)) value = std::uint64_t{1} << 40;
  }
  return value;
}

// Returns at least one part, even for empty text, so callers may use back() unchecked. The parts
// are views into `s`, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// §3.5 ends in a number checker.
bool ends_in_number(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty()) {
    // One trailing dot is ignored, but empty text has no last label to look at.
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_ascii_digit(c);
    if (digits) return true;
  }
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         parse_ipv4_number(last).has_value();
}

// §3.5 IPv4 parser; serialises in dotted decimal.
std::optional<std::string> parse_ipv4(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  // Every number but the last fills exactly one byte of the address.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::size_t count = numbers.size();
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((ipv4 >> (8 * i)) & 0xFF);
    if (i) out += '.';
  }
  return out;
}

// §3.6 IPv6 parser, then the compressed serialisation of §3.7 (RFC 5952).
std::optional<std::string> parse_ipv6(std::string_view s) {
  // Pieces start at zero, so those skipped by "::" need no writing. `piece` is the next slot to
  // fill, and `compress` the slot just after the "::", or -1 while none was seen.
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int { return i < s.size() ? static_cast<unsigned char>(s[i]) : kEof; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      // A second "::" would leave the length of both gaps undecided. The first colon of a "::"
      // after a piece was consumed along with that piece, so one colon at this point is enough.
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    // At most four digits are taken; a fifth is neither ":" nor the end and is refused below.
    while (length < 4 && is_ascii_hex_digit(at(p))) {
      value = value * 0x10 + static_cast<unsigned>(hex_digit_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The dot shows that the digits just read were decimal, the start of an embedded IPv4
      // address, so they are read again from their first digit.
      p -= length;
      // The four decimal numbers need two free pieces, so they can begin at piece 6 at the latest.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != kEof) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_ascii_digit(at(p))) return std::nullopt;
        while (is_ascii_digit(at(p))) {
          int number = at(p) - '0';
          if (ipv4_piece == -1) {
            // A digit after a leading zero is refused, so "01" fails while a plain "0" passes.
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the end promises a piece that does not come: "1:" fails, while "1::"
      // still has its second colon to read.
      if (at(p) == kEof) return std::nullopt;
    } else if (at(p) != kEof) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  // Moves the pieces read after "::" to the end, last one first, and leaves zeros in the gap. For
  // "::1" piece is 2 and compress 1, so one swap exchanges slots 1 and 7.
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }

  // The first longest run of two or more zero pieces is compressed.
  int best = -1, best_len = 1;
  // best_len starts at 1, so a single zero piece is not compressed, and the strict comparison
  // keeps the earlier of two equal runs. In 1:0:0:2:0:0:0:3 the run at 4 wins, giving
  // "1:0:0:2::3".
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (best == i) {
      // Past the first piece, one colon is enough, because the piece before already wrote its own.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string hex;
    unsigned v = address[i];
    // Runs at least once, so a zero piece prints as "0"; leading zeros are not written.
    do {
      hex.insert(hex.begin(), kHex[v & 0xF]);
      v >>= 4;
    } while (v);
    out += hex;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// `mode` selects the mapping. The result is copied into `out` before the library's buffer is
// freed.
std::optional<std::string> idn2_label(const std::string& label, int mode) {
  char* converted = nullptr;
  int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(label.c_str()), reinterpret_cast<uint8_t**>(&converted),
                          IDN2_NFC_INPUT | mode);
  std::optional<std::string> out;
  if (rc == IDN2_OK && converted != nullptr) out = converted;
  idn2_free(converted);
  return out;
}

// One label that holds non-ASCII characters, by UTS #46 non-transitional processing.
// libidn2 adds the stricter IDNA2008 code point rules on top of UTS #46; for a label
// without the four deviation characters (ß, ς, ZWJ, ZWNJ) transitional processing maps
// the same way without those rules, so it is the fallback.
std::optional<std::string> unicode_label_to_ascii(const std::string& label) {
  if (auto out = idn2_label(label, IDN2_NONTRANSITIONAL)) return out;
  // Transitional mapping would turn "ß" into "ss" and so name a different host; such a label is
  // refused instead.
  for (std::string_view deviation : {"\xC3\x9F", "\xCF\x82", "\xE2\x80\x8C", "\xE2\x80\x8D"}) {
    if (label.find(deviation) != std::string::npos) return std::nullopt;
  }
  return idn2_label(label, IDN2_TRANSITIONAL);
}

// §3.3 domain to ASCII: UTS #46 ToASCII, non-transitional, with CheckHyphens and
// UseSTD3ASCIIRules off. Plain ASCII labels only need lower-casing.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  // The four label separators that UTS #46 maps to ".": U+002E, U+3002, U+FF0E, U+FF61.
  std::string mapped;
  // Separators are replaced before splitting, so that labels are cut at all four kinds. Each wide
  // one takes three bytes: two skipped here, one by the loop.
  for (std::size_t i = 0; i < domain.size(); ++i) {
    std::string_view rest(domain.data() + i, domain.size() - i);
    if (rest.substr(0, 3) == "\xE3\x80\x82" || rest.substr(0, 3) == "\xEF\xBC\x8E" ||
        rest.substr(0, 3) == "\xEF\xBD\xA1") {
      mapped += '.';
      i += 2;
    } else {
      mapped += domain[i];
    }
  }
  std::string out;
  bool first = true;
  for (std::string_view label : split_dots(mapped)) {
    if (!first) out += '.';
    first = false;
    bool ascii = true;
    for (char c : label) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    const std::string lower = ascii_lower(label);
    // The prefix is tested on the lower-cased label, so "XN--" is recognised too and takes the
    // stricter path.
    if (ascii && lower.rfind("xn--", 0) != 0) {
      out += lower;
      continue;
    }
    if (ascii) {
      // An A-label must decode, and its Unicode form must be a valid label that encodes back.
      char* decoded = nullptr;
      int rc = idn2_to_unicode_8z8z(lower.c_str(), &decoded, 0);
      std::string unicode = rc == IDN2_OK && decoded ? decoded : "";
      idn2_free(decoded);
      if (unicode.empty()) return std::nullopt;
      auto again = unicode_label_to_ascii(unicode);
      // Comparing with the input catches labels that decode but are not the canonical encoding of
      // their text, which would give one host two spellings.
      if (!again || *again != lower) return std::nullopt;
      out += lower;
      continue;
    }
    // The label goes in with its case unchanged, since ascii_lower is meant for ASCII and the UTS
    // #46 mapping folds the rest.
    auto converted = unicode_label_to_ascii(std::string(label));
    if (!converted) return std::nullopt;
    out += *converted;
  }
  // Empty labels, as in "a..b", pass; only a wholly empty result is refused.
  if (out.empty()) return std::nullopt;
  return out;
}

// §3.5 host parser.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input[0] == '[') {
    // A lone "[" ends here too, as its last byte is not "]", so the length minus two below cannot
    // wrap around.
    if (input.back() != ']') return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  // Hosts of non-special schemes are neither decoded nor lower-cased, and empty text stays a
  // valid, empty host.
  if (is_opaque) {
    std::string out;
    for (char c : input) {
      if (is_forbidden_host(static_cast<unsigned char>(c))) return std::nullopt;
      percent_encode(out, static_cast<unsigned char>(c), in_c0_control_set);
    }
    return out;
  }
  std::string domain = percent_decode(input);
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  for (char c : *ascii) {
    if (is_forbidden_domain(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // There is no way back to a domain from here: "example.1" ends in a number, fails as IPv4 and is
  // refused.
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// A file URL does not climb above its drive: ".." at "C:" leaves the path as it is. On an empty
// path nothing happens, so extra ".." segments at the root have no effect.
void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_windows_drive_letter(url.path[0], true)) return;
  if (!url.path.empty()) url.path.pop_back();
}

// §4.4 basic URL parser, without a given state override: one pass of the state machine over
// the input, the states handled in groups (scheme, relative, authority, file, path, query and
// fragment). The pointer may step back one before the input or from its end; the machine
// stops once a run leaves it on the end.
class Parser {
 public:
  // Keeps only the pointer to the base, which must stay valid until run returns. A null base means
  // that relative input is refused.
  Parser(std::string input, const Url* base) : m_input(std::move(input)), m_base(base) {}

  std::optional<Url> run() {
    const auto end = static_cast<long long>(m_input.size());
    for (m_p = 0;; ++m_p) {
      if (!step(at(m_p))) return std::nullopt;
      if (m_p >= end) break;
    }
    return std::move(m_url);
  }

 private:
  // One state's work on the code point `c` (kEof past the end); false refuses the input.
  bool step(int c) {
    switch (m_state) {
      case State::SchemeStart:
      case State::Scheme:
      case State::NoScheme:
        return scheme_states(c);
      case State::SpecialRelativeOrAuthority:
      case State::PathOrAuthority:
      case State::Relative:
      case State::RelativeSlash:
        relative_states(c);
        return true;
      case State::SpecialAuthoritySlashes:
      case State::SpecialAuthorityIgnoreSlashes:
      case State::Authority:
      case State::Host:
      case State::Port:
        return authority_states(c);
      case State::File:
      case State::FileSlash:
      case State::FileHost:
        return file_states(c);
      case State::PathStart:
      case State::Path:
      case State::OpaquePath:
        path_states(c);
        return true;
      case State::Query:
      case State::Fragment:
        query_and_fragment_states(c);
        return true;
    }
    return false;
  }

  bool scheme_states(int c) {
    switch (m_state) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          m_buffer += ascii_lower(static_cast<char>(c));
          m_state = State::Scheme;
        } else {
          m_state = State::NoScheme;
          --m_p;
        }
        return true;

      case State::Scheme:
        if (is_ascii_alnum(c) || c == '+' || c == '-' || c == '.') {
          m_buffer += ascii_lower(static_cast<char>(c));
        } else if (c == ':') {
          m_url.scheme = m_buffer;
          m_buffer.clear();
          // "file" must be tested first: it is special as well, but has states of its own.
          if (m_url.scheme == "file") {
            m_state = State::File;
          } else if (m_url.special() && m_base && m_base->scheme == m_url.scheme) {
            m_state = State::SpecialRelativeOrAuthority;
          } else if (m_url.special()) {
            m_state = State::SpecialAuthoritySlashes;
          } else if (at(m_p + 1) == '/') {
            m_state = State::PathOrAuthority;
            ++m_p;
          } else {
            m_url.has_opaque_path = true;
            m_state = State::OpaquePath;
          }
        } else {
          m_buffer.clear();
          m_state = State::NoScheme;
          // What looked like a scheme was not one, as in "foo/bar". The increment in run turns -1
          // into 0, so the whole input is read again as relative.
          m_p = -1;
        }
        return true;

      default:  // NoScheme
        // A base with an opaque path has no segments to resolve against, so only a fragment can be
        // added to it.
        if (!m_base || (m_base->has_opaque_path && c != '#')) return false;
        if (m_base->has_opaque_path && c == '#') {
          m_url.scheme = m_base->scheme;
          m_url.has_opaque_path = true;
          m_url.opaque_path = m_base->opaque_path;
          m_url.query = m_base->query;
          m_url.fragment = "";
          m_state = State::Fragment;
        } else if (m_base->scheme != "file") {
          m_state = State::Relative;
          --m_p;
        } else {
          m_state = State::File;
          --m_p;
        }
        return true;
    }
  }

  // SpecialRelativeOrAuthority, Relative and RelativeSlash are entered only when a base exists, so
  // Relative and RelativeSlash read m_base without a test.
  void relative_states(int c) {
    switch (m_state) {
      case State::SpecialRelativeOrAuthority:
        if (c == '/' && at(m_p + 1) == '/') {
          m_state = State::SpecialAuthorityIgnoreSlashes;
          ++m_p;
        } else {
          m_state = State::Relative;
          --m_p;
        }
        return;

      case State::PathOrAuthority:
        if (c == '/') {
          m_state = State::Authority;
        } else {
          m_state = State::Path;
          --m_p;
        }
        return;

      case State::Relative:
        m_url.scheme = m_base->scheme;
        if (c == '/') {
          m_state = State::RelativeSlash;
        } else if (m_url.special() && c == '\\') {
          m_state = State::RelativeSlash;
        } else {
          take_base_authority();
          m_url.path = m_base->path;
          m_url.query = m_base->query;
          if (!start_query_or_fragment(c) && c != kEof) {
            m_url.query.reset();
            shorten_path(m_url);
            m_state = State::Path;
            --m_p;
          }
        }
        return;

      default:  // RelativeSlash
        if (m_url.special() && (c == '/' || c == '\\')) {
          m_state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          m_state = State::Authority;
        } else {
          // One slash keeps the base's authority but not its path, which then starts again from
          // the root.
          take_base_authority();
          m_state = State::Path;
          --m_p;
        }
        return;
    }
  }

  // The end of a host or port: the input's end, "/", "?", "#", or "\" in a special URL.
  bool ends_authority(int c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (m_url.special() && c == '\\');
  }

  bool authority_states(int c) {
    switch (m_state) {
      case State::SpecialAuthoritySlashes:
        if (c == '/' && at(m_p + 1) == '/') {
          m_state = State::SpecialAuthorityIgnoreSlashes;
          ++m_p;
        } else {
          m_state = State::SpecialAuthorityIgnoreSlashes;
          --m_p;
        }
        return true;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          m_state = State::Authority;
          --m_p;
        }
        return true;

      case State::Authority:
        if (c == '@') {
          // Another "@" shows that the earlier one belonged to the credentials: "a@b@c" gives the
          // user name "a%40b" and the host "c".
          if (m_at_sign_seen) m_buffer = "%40" + m_buffer;
          m_at_sign_seen = true;
          for (char bc : m_buffer) {
            // Only the first colon divides name from password; later ones are encoded into the
            // password as "%3A".
            if (bc == ':' && !m_password_token_seen) {
              m_password_token_seen = true;
              continue;
            }
            std::string& target = m_password_token_seen ? m_url.password : m_url.username;
            percent_encode(target, static_cast<unsigned char>(bc), in_userinfo_set);
          }
          m_buffer.clear();
        } else if (ends_authority(c)) {
          if (m_at_sign_seen && m_buffer.empty()) return false;
          // Goes back over the bytes gathered since the last "@", or since the authority began, to
          // read them again as host and port. The buffer holds one byte per input byte, so its
          // size is the distance; the extra 1 offsets the increment in run.
          m_p -= static_cast<long long>(m_buffer.size()) + 1;
          m_buffer.clear();
          m_state = State::Host;
        } else {
          m_buffer += static_cast<char>(c);
        }
        return true;

      case State::Host:
        // Colons within brackets belong to an IPv6 address and do not start a port.
        if (c == ':' && !m_inside_brackets) {
          if (m_buffer.empty()) return false;
          auto host = parse_host(m_buffer, !m_url.special());
          if (!host) return false;
          m_url.host = *host;
          m_buffer.clear();
          m_state = State::Port;
        } else if (ends_authority(c)) {
          --m_p;
          if (m_url.special() && m_buffer.empty()) return false;
          auto host = parse_host(m_buffer, !m_url.special());
          if (!host) return false;
          m_url.host = *host;
          m_buffer.clear();
          m_state = State::PathStart;
        } else {
          if (c == '[') m_inside_brackets = true;
          if (c == ']') m_inside_brackets = false;
          m_buffer += static_cast<char>(c);
        }
        return true;

      default:  // Port
        if (is_ascii_digit(c)) {
          m_port_digits = true;
          // Holding the value at 1000000 keeps a long row of digits from overflowing while still
          // failing the 65535 test.
          m_port_value = std::min(m_port_value * 10 + (c - '0'), 1000000L);
        } else if (ends_authority(c)) {
          if (m_port_digits) {
            if (m_port_value > 65535) return false;
            auto def = m_url.default_port();
            if (def && *def == m_port_value) {
              m_url.port.reset();
            } else {
              m_url.port = static_cast<std::uint16_t>(m_port_value);
            }
            m_port_digits = false;
          }
          m_state = State::PathStart;
          --m_p;
        } else {
          return false;
        }
        return true;
    }
  }

  bool file_states(int c) {
    switch (m_state) {
      case State::File:
        m_url.scheme = "file";
        m_url.host = "";
        if (c == '/' || c == '\\') {
          m_state = State::FileSlash;
        } else if (m_base && m_base->scheme == "file") {
          m_url.host = m_base->host;
          m_url.path = m_base->path;
          m_url.query = m_base->query;
          if (!start_query_or_fragment(c) && c != kEof) {
            m_url.query.reset();
            if (!starts_with_windows_drive_letter(rest())) {
              shorten_path(m_url);
            } else {
              m_url.path.clear();
            }
            m_state = State::Path;
            --m_p;
          }
        } else {
          m_state = State::Path;
          --m_p;
        }
        return true;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          m_state = State::FileHost;
        } else {
          if (m_base && m_base->scheme == "file") {
            m_url.host = m_base->host;
            if (!starts_with_windows_drive_letter(rest()) && !m_base->path.empty() &&
                is_windows_drive_letter(m_base->path[0], true)) {
              m_url.path.push_back(m_base->path[0]);
            }
          }
          m_state = State::Path;
          --m_p;
        }
        return true;

      default:  // FileHost
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --m_p;
          if (is_windows_drive_letter(m_buffer)) {
            m_state = State::Path;
          } else if (m_buffer.empty()) {
            m_url.host = "";
            m_state = State::PathStart;
          } else {
            auto host = parse_host(m_buffer, false);
            if (!host) return false;
            m_url.host = *host == "localhost" ? std::string() : *host;
            m_buffer.clear();
            m_state = State::PathStart;
          }
        } else {
          m_buffer += static_cast<char>(c);
        }
        return true;
    }
  }

  void path_states(int c) {
    switch (m_state) {
      case State::PathStart:
        // Special URLs pass through Path even with nothing left, which gives them at least one
        // segment; other URLs may keep an empty path.
        if (m_url.special()) {
          m_state = State::Path;
          if (c != '/' && c != '\\') --m_p;
        } else if (!start_query_or_fragment(c) && c != kEof) {
          m_state = State::Path;
          if (c != '/') --m_p;
        }
        return;

      case State::Path:
        if (c == kEof || c == '/' || (m_url.special() && c == '\\') || c == '?' || c == '#') {
          bool slash = c == '/' || (m_url.special() && c == '\\');
          if (is_double_dot(m_buffer)) {
            shorten_path(m_url);
            // A final ".." or "." leaves an empty segment, which prints as a trailing slash:
            // "/a/b/.." becomes "/a/". When a slash follows, the next segment supplies it.
            if (!slash) m_url.path.emplace_back();
          } else if (is_single_dot(m_buffer) && !slash) {
            m_url.path.emplace_back();
          } else if (!is_single_dot(m_buffer)) {
            // Only the first segment can be a drive; "C|" is stored as "C:", the one form that
            // shorten_path protects.
            if (m_url.scheme == "file" && m_url.path.empty() && is_windows_drive_letter(m_buffer)) {
              m_buffer[1] = ':';
            }
            m_url.path.push_back(m_buffer);
          }
          m_buffer.clear();
          start_query_or_fragment(c);
        } else {
          percent_encode(m_buffer, static_cast<unsigned char>(c), in_path_set);
        }
        return;

      default:  // OpaquePath
        if (start_query_or_fragment(c)) return;
        if (c == ' ') {
          int next = at(m_p + 1);
          // Only a space directly before "?" or "#" is encoded; the others stay as they are.
          m_url.opaque_path += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
          percent_encode(m_url.opaque_path, static_cast<unsigned char>(c), in_c0_control_set);
        }
        return;
    }
  }

  void query_and_fragment_states(int c) {
    if (m_state == State::Fragment) {
      if (c != kEof) percent_encode(*m_url.fragment, static_cast<unsigned char>(c), in_fragment_set);
      return;
    }
    // The query waits in the buffer until its end is known and is then encoded in one go. Both
    // optionals dereferenced in these states were set by whoever entered them.
    if (c == '#' || c == kEof) {
      for (char qc : m_buffer) {
        if (m_url.special()) {
          percent_encode(*m_url.query, static_cast<unsigned char>(qc), in_special_query_set);
        } else {
          percent_encode(*m_url.query, static_cast<unsigned char>(qc), in_query_set);
        }
      }
      m_buffer.clear();
      if (c == '#') {
        m_url.fragment = "";
        m_state = State::Fragment;
      }
    } else {
      m_buffer += static_cast<char>(c);
    }
  }

  // The base's credentials, host and port, for a URL relative to it.
  void take_base_authority() {
    m_url.username = m_base->username;
    m_url.password = m_base->password;
    m_url.host = m_base->host;
    m_url.port = m_base->port;
  }

  // "?" starts an empty query, "#" an empty fragment; false for any other code point.
  bool start_query_or_fragment(int c) {
    if (c == '?') {
      m_url.query = "";
      m_state = State::Query;
    } else if (c == '#') {
      m_url.fragment = "";
      m_state = State::Fragment;
    } else {
      return false;
    }
    return true;
  }

  int at(long long i) const {
    return i >= 0 && i < static_cast<long long>(m_input.size())
               ? static_cast<unsigned char>(m_input[static_cast<std::size_t>(i)])
               : kEof;
  }
  std::string_view rest() const { return std::string_view(m_input).substr(static_cast<std::size_t>(m_p)); }

  const std::string m_input;
  const Url* const m_base;
  Url m_url;
  State m_state = State::SchemeStart;
  long long m_p = 0;
  // Holds in turn the scheme, authority, host, path segment and query. Each state empties it
  // before handing over, except for the drive letter that FileHost passes to Path.
  std::string m_buffer;
  bool m_at_sign_seen = false;
  bool m_inside_brackets = false;
  bool m_password_token_seen = false;
  long m_port_value = 0;
  bool m_port_digits = false;
};

}  // namespace

bool Url::special() const { return is_special_scheme(scheme); }

std::optional<std::uint16_t> Url::default_port() const {
  int port = special_default_port(scheme);
  if (port < 0) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

std::optional<std::uint16_t> Url::effective_port() const { return port ? port : default_port(); }

// An absent host omits "//", an empty one keeps it.
std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += '@';
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  }
  if (has_opaque_path) {
    out += opaque_path;
  } else {
    if (!host && path.size() > 1 && path[0].empty()) out += "/.";
    for (const auto& segment : path) out += "/" + segment;
  }
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin_key() const {
  auto p = effective_port();
  return scheme + "://" + host.value_or("") + ":" + (p ? std::to_string(*p) : "");
}

std::optional<Url> parse(std::string_view raw, const Url* base) {
  // Leading and trailing C0 controls and spaces go, and so do tabs and newlines anywhere.
  std::size_t b = 0, e = raw.size();
  while (b < e && static_cast<unsigned char>(raw[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(raw[e - 1]) <= 0x20) --e;
  // Filtering into a copy first lets the parser look ahead and step back by plain index, so a
  // newline inside "http" does not split the scheme.
  std::string input;
  input.reserve(e - b);
  for (std::size_t i = b; i < e; ++i) {
    if (raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r') input += raw[i];
  }
  return Parser(std::move(input), base).run();
}

}  // namespace velmora::url
