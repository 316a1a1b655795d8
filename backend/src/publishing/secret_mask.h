// The secret values a published copy may not show, masked in every text of it.
//
// A saved example keeps whatever the server echoed when it was saved, so a secret
// variable's value can sit in its body or headers, and a request's URL, body or
// description may hold one typed in clear. Every occurrence, in any case of ASCII letters
// (hosts and header names come back lower-cased), becomes the mask:
// - values that overlap, or one inside another, are masked together by one mask;
// - a value of fewer than kMinSecretMaskedInWords bytes only where it stands as a word
//   (no letter, digit, "_" or non-ASCII byte joins it on either side): masking "ab" inside
//   every word would wreck the page and leave the value readable in the gaps;
// - an empty value masks nothing.
//
// A text is masked in one pass, whatever the number of values (an Aho-Corasick automaton
// over the case-folded bytes, written here since no installed library matches many texts
// at once without regard to case): building the mask costs time and memory in proportion to
// the values' bytes, capped by kMaxMaskedSecretBytes, and masking a text time in proportion
// to its length. A built mask is read-only, so any thread may use it.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::backend {

// What stands in place of a secret value.
inline constexpr std::string_view kSecretMask = "••••••";

class SecretMask {
 public:
  // The mask of these values (duplicates and empty ones count for nothing); nullopt when
  // they pass kMaxMaskedSecretBytes together, since a mask of some would show the others.
  static std::optional<SecretMask> of(std::vector<std::string> values);

  // `text` with every value masked.
  std::string masked(std::string text) const;

  // Every text in a JSON value masked, at any depth; member names stay as they are.
  void mask_texts(nlohmann::json& value) const;

 private:
  SecretMask() = default;

  static constexpr std::uint32_t kNone = UINT32_MAX;

  std::uint32_t child(std::uint32_t state, unsigned char byte) const;
  std::uint32_t add_child(std::uint32_t state, unsigned char byte);
  void link();
  std::uint32_t next(std::uint32_t state, unsigned char byte) const;
  // Bytes of the value masked where the text's first `end` bytes end in `state`; 0 for none.
  std::size_t match_length(std::string_view text, std::size_t end, std::uint32_t state) const;

  // The states of the automaton are the prefixes of the folded values, the root (0) the
  // empty one. Each state but the root is reached by one byte from its parent and listed
  // among its siblings; the root's children are in a table.
  std::array<std::uint32_t, 256> m_root{};  // kNone for no child
  std::vector<std::uint32_t> m_first_child;
  std::vector<std::uint32_t> m_sibling;
  std::vector<unsigned char> m_byte;
  std::vector<std::uint32_t> m_fail;     // the longest proper suffix that is a state
  std::vector<std::uint32_t> m_longest;  // bytes of the longest value the state ends in, 0 for none
  std::vector<std::uint8_t> m_short;     // bit n - 1: a short value of n bytes ends here
};

}  // namespace velmora::backend
