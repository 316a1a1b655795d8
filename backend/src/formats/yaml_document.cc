/*
 * Builds one JSON tree from the parser's events, keeping a stack with one frame per open list or
 * map. A scalar or an alias is charged to running totals and placed in the innermost frame, or
 * becomes the root when no frame is open. A list or map is charged when it opens but placed only
 * when it closes, so its parent receives it complete. Anchored nodes are also kept as copies,
 * which later aliases are made from. A broken limit or an impossible key is thrown as a refusal,
 * and the entry function turns that into an error result.
 */
#include "formats/yaml_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include "base/ascii.h"
#include "base/ordered_json.h"
#include "base/utf8.h"
#include "core/limits.h"
#include "formats/document.h"
#include "formats/reading.h"

namespace velmora::backend::formats {
namespace {

// Thrown from the event handler to stop the parse at once; it never leaves parse_yaml.
struct Refused {
  std::string sentence;
};

std::string clean_text(const std::string& text) { return is_valid_utf8(text) ? text : utf8_lossy(text); }

bool is_null_text(const std::string& s) { return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL"; }

// An empty text is not a number, so a lone "-" stays text once its sign is cut off. In base 8 the
// digit 8 has the value 8 and fails.
bool all_digits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (const char c : s) {
    const int digit = hex_digit_value(c);
    if (digit < 0 || digit >= base) return false;
  }
  return true;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool is_real_text(std::string_view s) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t from = i;
    while (i < s.size() && is_ascii_digit(s[i])) ++i;
    return i - from;
  };
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  // A point needs digits on at least one side: "1." and ".5" pass, "." does not.
  if (digits() == 0) {
    if (i >= s.size() || s[i] != '.') return false;
    ++i;
    if (digits() == 0) return false;
  } else if (i < s.size() && s[i] == '.') {
    ++i;
    digits();
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

// The digits are read without their sign and negated afterwards, so the magnitude may be at most
// 9223372036854775807; anything larger gives nothing and the scalar stays text.
std::optional<Value> integer(std::string_view digits, int base, bool negative) {
  std::int64_t n = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n, base);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return Value(negative ? -n : n);
}

// A plain scalar as the YAML 1.2 core schema types it. Numbers JSON cannot hold (.inf,
// .nan, integers past 64 bits) stay text.
Value plain_scalar(const std::string& s) {
  if (is_null_text(s)) return nullptr;
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  std::string_view v = s;
  std::optional<Value> number;
  // "0o17" becomes 15 and "0x1F" becomes 31. These forms take no sign, so "-0x1F" stays text, and
  // "010" is read below as decimal 10.
  if (v.size() > 2 && v.substr(0, 2) == "0o" && all_digits(v.substr(2), 8)) {
    number = integer(v.substr(2), 8, false);
  } else if (v.size() > 2 && v.substr(0, 2) == "0x" && all_digits(v.substr(2), 16)) {
    number = integer(v.substr(2), 16, false);
  } else {
    // The null check above has already taken the empty text, so there is a first character to look
    // at.
    bool sign = v.front() == '-' || v.front() == '+';
    // An integer that is too large does not go on to the floating-point branch, where it would be
    // rounded.
    if (all_digits(v.substr(sign ? 1 : 0), 10)) {
      number = integer(v.substr(sign ? 1 : 0), 10, v.front() == '-');
    } else if (is_real_text(v)) {
      double d = 0;
      // from_chars accepts a leading minus but not a plus, so the plus is skipped. "1e999" is out
      // of range and stays text.
      auto [end, error] = std::from_chars(v.data() + (v.front() == '+' ? 1 : 0), v.data() + v.size(), d);
      if (error == std::errc() && end == v.data() + v.size() && std::isfinite(d)) number = Value(d);
    }
  }
  return number ? std::move(*number) : Value(clean_text(s));
}

class TreeBuilder : public YAML::EventHandler {
 public:
  bool finished() const { return m_done; }
  // Moves the tree out, so it can be taken once. The root is still null if no node was placed.
  Value take() { return std::move(m_root); }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override { m_done = true; }

  // The empty text serves when the null stands as a map's key: the key becomes "".
  void OnNull(const YAML::Mark&, YAML::anchor_t anchor) override { add(nullptr, {1, 0, 0}, anchor, std::string()); }

  void OnAlias(const YAML::Mark&, YAML::anchor_t anchor) override {
    auto found = m_anchors.find(anchor);
    // An anchor is stored only once its node is complete, so an alias inside its own node does not
    // find it.
    if (found == m_anchors.end())
      throw Refused{"The file's YAML has an alias to a node that contains the alias itself."};
    if (++m_aliases > kMaxYamlAliases)
      throw Refused{"The file's YAML uses more than " + count_text(kMaxYamlAliases) +
                    " aliases; an import is limited to that."};
    const Anchored& anchored = found->second;
    // Charged before anything is copied, so an alias bomb goes off here.
    if (m_stack.size() + anchored.cost.levels > kMaxImportDepth) throw Refused{too_deep_sentence()};
    std::optional<std::string> key_text;
    if (anchored.value.is_string()) key_text = anchored.value.get<std::string>();
    add(anchored.value, anchored.cost, YAML::NullAnchor, key_text);
  }

  void OnScalar(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor, const std::string& value) override {
    // "?" marks a plain scalar; quoted and block scalars, and explicit tags, stay text.
    Value scalar = tag == "?" ? plain_scalar(value) : Value(clean_text(value));
    // Only a map's key needs the text as well.
    bool key = !m_stack.empty() && m_stack.back().value.is_object() && !m_stack.back().key;
    add(std::move(scalar), {1, value.size(), 0}, anchor,
        key ? std::optional<std::string>(clean_text(value)) : std::nullopt);
  }

  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(Value::array(), anchor);
  }
  void OnSequenceEnd() override { close(); }

  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor, YAML::EmitterStyle::value) override {
    open(Value::object(), anchor);
  }
  void OnMapEnd() override { close(); }

 private:
  // What a node costs once it is in the tree, and so what each alias of it costs again.
  struct Cost {
    std::size_t values = 0;
    std::size_t bytes = 0;   // of its texts and keys
    std::size_t levels = 0;  // of nesting: 0 for a text, 1 for an empty list, ...
  };

  struct Anchored {
    Value value;
    Cost cost;
  };

  // A list or map still open. Its empty value tells which of the two it is; a list fills that
  // value directly, a map gathers its members apart.
  struct Frame {
    Value value;
    YAML::anchor_t anchor = YAML::NullAnchor;
    std::size_t values_at_start = 0;
    std::size_t bytes_at_start = 0;
    std::size_t deepest_child = 0;   // levels of the deepest member placed so far
    std::optional<std::string> key;  // maps: the key waiting for its value
    bool key_is_merge = false;
    std::vector<Value> merges;  // maps: what "<<" brought, applied at the end
    OrderedMembers members;     // a map's, moved into its value when it closes
  };

  // The totals only grow, and close() relies on that when it finds a container's cost by
  // subtraction.
  void charge(const Cost& cost) {
    m_values += cost.values;
    if (m_values > kMaxImportValues) throw Refused{too_many_values_sentence()};
    m_bytes += cost.bytes;
    if (m_bytes > kMaxImportExpandedBytes) throw Refused{too_large_sentence()};
  }

  static std::string too_large_sentence() {
    return "The file's YAML expands to more than " + std::to_string(kMaxImportExpandedBytes / (1024 * 1024)) +
           " MB; an import is limited to that.";
  }

  void open(Value container, YAML::anchor_t anchor) {
    if (!m_stack.empty() && m_stack.back().value.is_object() && !m_stack.back().key)
      throw Refused{"The file's YAML uses a list or a map as a key, which JSON cannot hold."};
    charge({1, 0, 0});
    if (m_stack.size() >= kMaxImportDepth) throw Refused{too_deep_sentence()};
    Frame frame;
    frame.value = std::move(container);
    frame.anchor = anchor;
    // One less, so that the container counts itself. If 10 values came before [1, 2], the total is
    // 11 here and 13 at the end, which makes its cost 3.
    frame.values_at_start = m_values - 1;
    frame.bytes_at_start = m_bytes;
    m_stack.push_back(std::move(frame));
  }

  void close() {
    Frame frame = std::move(m_stack.back());
    m_stack.pop_back();
    // Merged maps only fill gaps, so a map's own members win wherever "<<" stands, and an earlier
    // merge wins over a later one: {<<: {a: 2, b: 3}, a: 1} gives a = 1 and b = 3.
    for (const Value& merged : frame.merges) {
      for (const auto& [name, member] : merged.items()) {
        if (!frame.members.find(name)) frame.members.set(name, member);
      }
    }
    if (frame.value.is_object()) frame.value = frame.members.take();
    const Cost cost{m_values - frame.values_at_start, m_bytes - frame.bytes_at_start, frame.deepest_child + 1};
    // The copy is kept before the value is moved into its parent. No key text goes along below,
    // since open() refuses a container in a key's place.
    if (frame.anchor != YAML::NullAnchor) keep_anchored(frame.anchor, frame.value, cost);
    place(std::move(frame.value), std::nullopt, cost.levels);
  }

  // The copy an alias is made from. Anchors inside anchors copy their nodes again, so the
  // copies are held to the same caps as the tree.
  void keep_anchored(YAML::anchor_t anchor, const Value& value, const Cost& cost) {
    // For &a [&b [x]] the inner list adds 2 values and the outer one 3, so the copies count 5
    // where the tree counts 3.
    m_anchored_values += cost.values;
    m_anchored_bytes += cost.bytes;
    if (m_anchored_values > kMaxImportValues) throw Refused{too_many_values_sentence()};
    if (m_anchored_bytes > kMaxImportExpandedBytes) throw Refused{too_large_sentence()};
    m_anchors[anchor] = Anchored{value, cost};
  }

  // A finished scalar or alias, charged `cost`.
  void add(Value value, const Cost& cost, YAML::anchor_t anchor, std::optional<std::string> key_text) {
    charge(cost);
    if (anchor != YAML::NullAnchor) keep_anchored(anchor, value, cost);
    place(std::move(value), std::move(key_text), cost.levels);
  }

  // In a map, calls alternate: the first sets the waiting key and the next brings its value.
  void place(Value value, std::optional<std::string> key_text, std::size_t levels) {
    if (m_stack.empty()) {
      m_root = std::move(value);
      return;
    }
    Frame& top = m_stack.back();
    top.deepest_child = std::max(top.deepest_child, levels);
    if (top.value.is_array()) {
      top.value.push_back(std::move(value));
      return;
    }
    if (!top.key) {
      if (!key_text) {
        // Only an alias to a null comes here with a null and no text; its key is "", as for a
        // plain null.
        if (!value.is_null()) throw Refused{"The file's YAML uses a list or a map as a key, which JSON cannot hold."};
        key_text = std::string();
      }
      top.key_is_merge = *key_text == "<<";
      top.key = std::move(*key_text);
      return;
    }
    // With a scalar as its value, "<<" is stored as an ordinary member.
    if (top.key_is_merge && (value.is_object() || value.is_array())) {
      if (value.is_object()) {
        top.merges.push_back(std::move(value));
      } else {
        for (Value& entry : value) {
          // Entries of a merge list that are not maps are dropped.
          if (entry.is_object()) top.merges.push_back(std::move(entry));
        }
      }
    } else {
      top.members.set(std::move(*top.key), std::move(value));
    }
    // Moving the text out leaves the optional set, so without the reset the next key would be
    // taken for a value.
    top.key.reset();
    top.key_is_merge = false;
  }

  Value m_root;
  bool m_done = false;
  std::vector<Frame> m_stack;
  std::map<YAML::anchor_t, Anchored> m_anchors;
  std::size_t m_values = 0;
  std::size_t m_bytes = 0;
  std::size_t m_anchored_values = 0;
  std::size_t m_anchored_bytes = 0;
  std::size_t m_aliases = 0;
};

}  // namespace

Result<Value> parse_yaml(std::string_view text) {
  std::istringstream in{std::string(text)};
  TreeBuilder builder;
  try {
    YAML::Parser parser(in);
    // One call handles one document. Its result is not needed: a text without any document leaves
    // the root null, and that is returned.
    parser.HandleNextDocument(builder);
  } catch (const Refused& refused) {
    return Error{refused.sentence};
  } catch (const YAML::Exception& e) {
    // The parser counts lines and columns from 0, people from 1.
    return Error{"The file is not valid YAML: " + clean_text(e.msg) + " (line " + std::to_string(e.mark.line + 1) +
                 ", column " + std::to_string(e.mark.column + 1) + ")."};
  }
  return builder.take();
}

}  // namespace velmora::backend::formats
