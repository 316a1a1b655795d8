// Throw-away minisign key pairs for tests, made with libsodium at run time.
#pragma once

#include <string>
#include <string_view>

namespace velmora::testing {

enum class Hashing { Prehashed, Plain };  // "ED" signs the BLAKE2b-512 digest, "Ed" the file

class TestKeys {
 public:
  TestKeys();

  // base64 of the two-line public key file, as the updater configuration holds it.
  std::string pubkey() const;
  // base64 of the four-line signature file for `file`.
  std::string sign(std::string_view file, std::string_view trusted_comment, Hashing hashing = Hashing::Prehashed) const;

  // The pieces, for tests that build broken files themselves.
  std::string key_id() const { return m_key_id; }
  std::string signature_line(std::string_view file, std::string_view algorithm) const;
  std::string global_line(std::string_view file, std::string_view algorithm, std::string_view trusted_comment) const;

 private:
  std::string m_key_id;
  std::string m_public;
  std::string m_secret;
};

std::string base64(std::string_view bytes);

// A signature file put together from its four lines.
std::string signature_file(std::string_view line2, std::string_view trusted_comment, std::string_view line4);

}  // namespace velmora::testing
