/*
 * Builds minisign public keys and signature files with libsodium. A TestKeys object draws a random
 * key id and an Ed25519 pair once, and its const methods then sign with them. sign() makes the
 * whole file from signature_line and global_line, whose raw bytes it encodes and hands to
 * signature_file for the layout. The finished text is encoded in base64 a second time, the form in
 * which the verifier takes both keys and signatures.
 */
#include "test_keys.h"

#include <stdexcept>

#include <sodium.h>

namespace velmora::testing {
namespace {

// Only a cast: the pointer is valid no longer than the text behind the view.
const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// The largest output size, 64 bytes, with no key gives plain BLAKE2b-512.
std::string digest(std::string_view file) {
  std::string out(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), out.size(), bytes_of(file), file.size(), nullptr, 0);
  return out;
}

}  // namespace

std::string base64(std::string_view bytes) {
  // The encoded length counts a closing NUL: 3 bytes need 5 here, and 4 are left after the resize.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes_of(bytes), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

TestKeys::TestKeys()
    : m_key_id(8, '\0'), m_public(crypto_sign_PUBLICKEYBYTES, '\0'), m_secret(crypto_sign_SECRETKEYBYTES, '\0') {
  // Must come before the other libsodium calls. A repeated call returns 1, so only a negative
  // result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium");
  randombytes_buf(m_key_id.data(), m_key_id.size());
  crypto_sign_keypair(reinterpret_cast<unsigned char*>(m_public.data()),
                      reinterpret_cast<unsigned char*>(m_secret.data()));
}

std::string TestKeys::pubkey() const {
  // The inner base64 holds 2 + 8 + 32 = 42 bytes. The key says "Ed" whichever hashing the
  // signatures use.
  return base64("untrusted comment: minisign public key\n" + base64("Ed" + m_key_id + m_public) + "\n");
}

// Returns raw bytes, 2 + 8 + 64 = 74 of them, which callers must encode themselves.
std::string TestKeys::signature_line(std::string_view file, std::string_view algorithm) const {
  // Only "ED" selects the digest; with other values the file itself is signed.
  std::string message = algorithm == "ED" ? digest(file) : std::string(file);
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, bytes_of(message), message.size(),
                       bytes_of(m_secret));
  return std::string(algorithm) + m_key_id + signature;
}

std::string TestKeys::global_line(std::string_view file, std::string_view algorithm,
                                  std::string_view trusted_comment) const {
  // Skips the algorithm (2 bytes) and key id (8) to leave the 64-byte signature, then adds the
  // comment without its prefix. Signing again gives the same bytes, as Ed25519 is deterministic,
  // so this fits a line made by a separate signature_line call.
  std::string message = signature_line(file, algorithm).substr(10) + std::string(trusted_comment);
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, bytes_of(message), message.size(),
                       bytes_of(m_secret));
  return signature;
}

std::string TestKeys::sign(std::string_view file, std::string_view trusted_comment, Hashing hashing) const {
  std::string_view algorithm = hashing == Hashing::Prehashed ? "ED" : "Ed";
  return base64(signature_file(base64(signature_line(file, algorithm)), trusted_comment,
                               base64(global_line(file, algorithm, trusted_comment))));
}

// Joins the lines without checking or encoding them, which lets tests pass in broken ones.
std::string signature_file(std::string_view line2, std::string_view trusted_comment, std::string_view line4) {
  return "untrusted comment: signature from minisign secret key\n" + std::string(line2) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" + std::string(line4) + "\n";
}

}  // namespace velmora::testing
