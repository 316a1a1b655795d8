/*
 * Parses version text into a SemVer, prints it back and orders two of them. parse_version strips
 * the prefix and drives one Reader from left to right: number and dot alternate through the three
 * core numbers, then identifiers takes the lists after '-' and '+'. The Reader's position is the
 * state these calls share, and each starts where the last one stopped, so they must follow the
 * order of the grammar. The first fault ends the parse, with the Position in its text. Comparison
 * works on the parsed fields and sends both identifier lists through compare_identifiers.
 */
#include "base/semver.h"

#include <algorithm>
#include <cstdio>

#include "base/ascii.h"

namespace velmora {
namespace {

// The order counts: Reader::dot adds 1 to a position to name the one that should follow.
enum class Position { Major, Minor, Patch, PreRelease, Build };

std::string_view position_name(Position position) {
  switch (position) {
    case Position::Major:
      return "major version number";
    case Position::Minor:
      return "minor version number";
    case Position::Patch:
      return "patch version number";
    case Position::PreRelease:
      return "pre-release identifier";
    case Position::Build:
      return "build metadata";
  }
  return "";
}

std::string quoted_char(char c) {
  // Unsigned, so that a byte from 0x80 up prints as two hex digits instead of a sign-extended
  // value.
  auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7f) return std::string("'") + c + "'";
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "'\\x%02x'", byte);
  return buffer;
}

constexpr int kNoStop = -1;

bool is_identifier_char(char c) { return is_ascii_alnum(c) || c == '-'; }

bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_ascii_digit); }

class Reader {
 public:
  explicit Reader(std::string_view text) : m_text(text) {}

  bool at_end() const { return m_pos == m_text.size(); }
  // Neither peek nor skip checks for the end; callers test at_end first.
  char peek() const { return m_text[m_pos]; }
  void skip() { ++m_pos; }

  Result<std::uint64_t> number(Position position) {
    if (at_end()) return unexpected_end(position);
    if (!is_ascii_digit(peek()))
      return Error{"unexpected character " + quoted_char(peek()) + " while parsing " +
                   std::string(position_name(position))};
    std::size_t start = m_pos;
    std::uint64_t value = 0;
    while (!at_end() && is_ascii_digit(peek())) {
      unsigned digit = static_cast<unsigned>(peek() - '0');
      // Tested before multiplying, since the product would wrap silently. With value
      // 1844674407370955161, a digit of 5 gives exactly UINT64_MAX and passes, while 6 lowers the
      // bound to 1844674407370955160 and is refused.
      if (value > (UINT64_MAX - digit) / 10) {
        return Error{"value of " + std::string(position_name(position)) + " exceeds u64::MAX"};
      }
      value = value * 10 + digit;
      skip();
    }
    // A lone "0" is fine, "01" is not.
    if (m_pos - start > 1 && m_text[start] == '0') {
      return Error{"invalid leading zero in " + std::string(position_name(position))};
    }
    return value;
  }

  Result<char> dot(Position after) {
    // The missing number is reported, not the missing dot: "1.2" ends after minor, so the error
    // names the patch version number.
    if (at_end()) return unexpected_end(static_cast<Position>(static_cast<int>(after) + 1));
    if (peek() != '.') {
      return Error{"unexpected character " + quoted_char(peek()) + " after " + std::string(position_name(after))};
    }
    skip();
    return '.';
  }

  // Dot-separated identifiers up to the end, or up to `stop` when it is a byte (kNoStop: none).
  Result<std::vector<std::string>> identifiers(Position position, int stop) {
    std::vector<std::string> list;
    while (true) {
      std::size_t start = m_pos;
      while (!at_end() && is_identifier_char(peek())) skip();
      std::string_view item = m_text.substr(start, m_pos - start);
      if (item.empty()) {
        // An empty item has two kinds of cause. In "1.0.0-$" a foreign character stands where an
        // identifier should start; in "1.0.0-", "1.0.0-a..b" and "1.0.0-+b" the segment itself is
        // empty.
        if (!at_end() && peek() != '.' && !stops_at(stop)) {
          return Error{"unexpected character " + quoted_char(peek()) + " while parsing " +
                       std::string(position_name(position))};
        }
        return Error{"empty identifier segment in " + std::string(position_name(position))};
      }
      // Applies to pre-release numbers alone: "01" is refused there, but "0" and "0a" pass, and
      // build metadata may hold "01".
      if (position == Position::PreRelease && item.size() > 1 && item[0] == '0' && all_digits(item)) {
        return Error{"invalid leading zero in " + std::string(position_name(position))};
      }
      list.emplace_back(item);
      // The stop byte is left unread, so parse_version still finds the '+' that opens the build
      // metadata.
      if (at_end() || stops_at(stop)) return list;
      if (peek() != '.') {
        return Error{"unexpected character " + quoted_char(peek()) + " after " + std::string(position_name(position))};
      }
      skip();
    }
  }

 private:
  // The cast yields 0 to 255, so no byte can equal kNoStop.
  bool stops_at(int stop) const { return static_cast<unsigned char>(peek()) == stop; }

  static Error unexpected_end(Position position) {
    return Error{"unexpected end of input while parsing " + std::string(position_name(position))};
  }

  // A view of the caller's text, which must outlive the Reader; identifiers copies what it
  // returns.
  std::string_view m_text;
  std::size_t m_pos = 0;
};

// Digit strings of any length, by numeric value.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  auto trim = [](std::string_view s) {
    std::size_t i = s.find_first_not_of('0');
    return i == std::string_view::npos ? std::string_view{} : s.substr(i);
  };
  std::string_view ta = trim(a), tb = trim(b);
  // Without leading zeros the longer number is the larger, and equal lengths compare digit by
  // digit: "10" beats "9" on size. Nothing is converted, so no length overflows. All-zero strings
  // trim to empty and are equal.
  if (ta.size() != tb.size()) return ta.size() <=> tb.size();
  return ta.compare(tb) <=> 0;
}

// SemVer 2.0.0 §11.4: numeric identifiers by value and below alphanumeric ones; a shorter
// list that is a prefix of the other ranks lower. Build metadata also breaks ties between
// numerically equal identifiers by length ("01" above "1").
std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                         bool length_breaks_ties) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    bool a_num = all_digits(a[i]), b_num = all_digits(b[i]);
    std::strong_ordering order = std::strong_ordering::equal;
    if (a_num && b_num) {
      order = compare_numeric(a[i], b[i]);
      if (order == 0 && length_breaks_ties) order = a[i].size() <=> b[i].size();
    } else if (a_num != b_num) {
      order = a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = a[i].compare(b[i]) <=> 0;
    }
    if (order != 0) return order;
  }
  return a.size() <=> b.size();
}

}  // namespace

// Text made only of "v" characters gives an empty view, which parse_version reports as an empty
// string.
std::string_view strip_version_prefix(std::string_view text) {
  std::size_t i = text.find_first_not_of('v');
  return i == std::string_view::npos ? std::string_view{} : text.substr(i);
}

Result<SemVer> parse_version(std::string_view text) {
  std::string_view rest = strip_version_prefix(text);
  if (rest.empty()) return Error{"empty string, expected a semver version"};
  Reader reader(rest);
  SemVer version;
  auto major = reader.number(Position::Major);
  if (!major) return Error{major.error()};
  version.major = *major;
  if (auto d = reader.dot(Position::Major); !d) return Error{d.error()};
  auto minor = reader.number(Position::Minor);
  if (!minor) return Error{minor.error()};
  version.minor = *minor;
  if (auto d = reader.dot(Position::Minor); !d) return Error{d.error()};
  auto patch = reader.number(Position::Patch);
  if (!patch) return Error{patch.error()};
  version.patch = *patch;
  if (reader.at_end()) return version;
  // Only this first hyphen is a separator; later ones belong to identifiers, so "1.0.0-a-b" has
  // the single identifier "a-b".
  if (reader.peek() == '-') {
    reader.skip();
    auto pre = reader.identifiers(Position::PreRelease, '+');
    if (!pre) return Error{pre.error()};
    version.pre_release = std::move(*pre);
    if (reader.at_end()) return version;
  }
  // Reached only straight after the patch number when it fails, as in "1.2.3x", because a
  // pre-release list ends at the end of the text or at '+'.
  if (reader.peek() != '+') {
    return Error{"unexpected character " + quoted_char(reader.peek()) + " after patch version number"};
  }
  reader.skip();
  // With no stop byte, a second '+' is an unexpected character.
  auto build = reader.identifiers(Position::Build, kNoStop);
  if (!build) return Error{build.error()};
  version.build = std::move(*build);
  return version;
}

std::string print_version(const SemVer& version) {
  std::string out =
      std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
  auto append = [&out](char lead, const std::vector<std::string>& list) {
    if (list.empty()) return;
    out += lead;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) out += '.';
      out += list[i];
    }
  };
  append('-', version.pre_release);
  append('+', version.build);
  return out;
}

// For parsed versions, a result of equal means that all fields are identical: pre-release numbers
// have no leading zeros, and the length tie-break separates build "01" from "1".
std::strong_ordering compare_versions(const SemVer& a, const SemVer& b) {
  if (auto o = a.major <=> b.major; o != 0) return o;
  if (auto o = a.minor <=> b.minor; o != 0) return o;
  if (auto o = a.patch <=> b.patch; o != 0) return o;
  // A release ranks above its pre-releases.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    // Must be settled before compare_identifiers, which ranks an empty list lowest and would put
    // 1.0.0 below 1.0.0-rc.
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (auto o = compare_identifiers(a.pre_release, b.pre_release, false); o != 0) return o;
  // Build metadata: none ranks below some; compare_identifiers gives exactly that for an empty list.
  return compare_identifiers(a.build, b.build, true);
}

}  // namespace velmora
