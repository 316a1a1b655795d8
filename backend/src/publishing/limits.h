// The caps of what publishing hides, in one place.
#pragma once

#include <cstddef>

namespace velmora::backend {

// The secret text one mask takes, its distinct values together (publishing/secret_mask.h):
// its automaton costs about 18 bytes for each byte of them while a public copy is made. A
// workspace's keys, tokens and passwords come to a few kilobytes; this holds ten thousand
// of 100 characters.
inline constexpr std::size_t kMaxMaskedSecretBytes = 1024 * 1024;

// A secret value of fewer bytes than this is masked only where it stands as a word of its
// own: inside words, a text of two or three letters is everywhere.
inline constexpr std::size_t kMinSecretMaskedInWords = 4;

}  // namespace velmora::backend
