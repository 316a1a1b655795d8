#include "publishing/secret_mask.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "base/ascii.h"
#include "publishing/limits.h"

namespace velmora::backend {

namespace {

unsigned char folded(char c) { return static_cast<unsigned char>(ascii_lower(c)); }

// A byte that belongs to a word: a short value next to one is part of that word.
bool in_word(char c) { return is_ascii_alnum(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }

// Whether the bytes [start, end) of `text` stand apart from the words around them, on each
// side where they begin or end with a word byte themselves.
bool stands_alone(std::string_view text, std::size_t start, std::size_t end) {
  bool open = start == 0 || !in_word(text[start - 1]) || !in_word(text[start]);
  bool closed = end == text.size() || !in_word(text[end]) || !in_word(text[end - 1]);
  return open && closed;
}

}  // namespace

std::optional<SecretMask> SecretMask::of(std::vector<std::string> values) {
  for (auto& value : values) value = ascii_lower(value);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::size_t bytes = 0;
  for (const auto& value : values) bytes += value.size();
  if (bytes > kMaxMaskedSecretBytes) return std::nullopt;

  SecretMask mask;
  mask.m_root.fill(kNone);
  for (auto* list : {&mask.m_first_child, &mask.m_sibling}) list->reserve(bytes + 1);
  mask.m_first_child.push_back(kNone);
  mask.m_sibling.push_back(kNone);
  mask.m_byte.push_back(0);
  mask.m_longest.push_back(0);
  for (const auto& value : values) {
    if (value.empty()) continue;
    std::uint32_t state = 0;
    for (char c : value) {
      std::uint32_t next = mask.child(state, folded(c));
      state = next != kNone ? next : mask.add_child(state, folded(c));
    }
    mask.m_longest[state] = static_cast<std::uint32_t>(value.size());
  }
  mask.link();
  return mask;
}

std::uint32_t SecretMask::child(std::uint32_t state, unsigned char byte) const {
  if (state == 0) return m_root[byte];
  for (std::uint32_t c = m_first_child[state]; c != kNone; c = m_sibling[c]) {
    if (m_byte[c] == byte) return c;
  }
  return kNone;
}

std::uint32_t SecretMask::add_child(std::uint32_t state, unsigned char byte) {
  auto added = static_cast<std::uint32_t>(m_byte.size());
  m_byte.push_back(byte);
  m_first_child.push_back(kNone);
  m_longest.push_back(0);
  if (state == 0) {
    m_root[byte] = added;
    m_sibling.push_back(kNone);
  } else {
    m_sibling.push_back(m_first_child[state]);
    m_first_child[state] = added;
  }
  return added;
}

// Failure links breadth first, so a state's link is done before its children need it; a
// state that ends no value of its own takes the longest value and the short ones its link
// ends in, since those end wherever the state does.
void SecretMask::link() {
  m_fail.assign(m_byte.size(), 0);
  m_short.assign(m_byte.size(), 0);
  std::deque<std::uint32_t> queue;
  auto visit = [&](std::uint32_t state, std::uint32_t fail) {
    m_fail[state] = fail;
    std::uint32_t own = m_longest[state];
    if (own == 0) m_longest[state] = m_longest[fail];
    m_short[state] = m_short[fail];
    if (own != 0 && own < kMinSecretMaskedInWords) m_short[state] |= static_cast<std::uint8_t>(1u << (own - 1));
    queue.push_back(state);
  };
  for (std::uint32_t first : m_root) {
    if (first != kNone) visit(first, 0);
  }
  while (!queue.empty()) {
    std::uint32_t state = queue.front();
    queue.pop_front();
    for (std::uint32_t c = m_first_child[state]; c != kNone; c = m_sibling[c]) {
      std::uint32_t fail = m_fail[state];
      while (fail != 0 && child(fail, m_byte[c]) == kNone) fail = m_fail[fail];
      std::uint32_t target = child(fail, m_byte[c]);
      visit(c, target == kNone ? 0 : target);
    }
  }
}

std::uint32_t SecretMask::next(std::uint32_t state, unsigned char byte) const {
  for (;;) {
    std::uint32_t found = child(state, byte);
    if (found != kNone) return found;
    if (state == 0) return 0;
    state = m_fail[state];
  }
}

std::size_t SecretMask::match_length(std::string_view text, std::size_t end, std::uint32_t state) const {
  // The longest value ending here covers every shorter one that does.
  if (m_longest[state] >= kMinSecretMaskedInWords) return m_longest[state];
  for (std::size_t length = kMinSecretMaskedInWords - 1; length > 0; --length) {
    if ((m_short[state] & (1u << (length - 1))) != 0 && stands_alone(text, end - length, end)) return length;
  }
  return 0;
}

std::string SecretMask::masked(std::string text) const {
  if (m_byte.size() <= 1) return text;
  // Spans to mask, in order; a match that reaches back into earlier spans joins them, so
  // overlapping values come out as one mask.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::uint32_t state = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Most bytes of a text start no value: outside one, only the root's table is read.
    if (state == 0) {
      state = m_root[folded(text[i])];
      if (state == kNone) {
        state = 0;
        continue;
      }
    } else {
      state = next(state, folded(text[i]));
    }
    if (m_longest[state] == 0) continue;
    std::size_t length = match_length(text, i + 1, state);
    if (length == 0) continue;
    std::size_t start = i + 1 - length;
    while (!spans.empty() && spans.back().second > start) {
      start = std::min(start, spans.back().first);
      spans.pop_back();
    }
    spans.emplace_back(start, i + 1);
  }
  if (spans.empty()) return text;
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (const auto& [start, end] : spans) {
    out.append(text, at, start - at);
    out += kSecretMask;
    at = end;
  }
  out.append(text, at);
  return out;
}

void SecretMask::mask_texts(nlohmann::json& value) const {
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    text = masked(std::move(text));
  } else if (value.is_structured()) {
    for (auto& member : value) mask_texts(member);
  }
}

}  // namespace velmora::backend
