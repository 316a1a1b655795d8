/*
 * Verifies a minisign signature over an update file with libsodium and ties it to the announced
 * version. The public key and the signature arrive as base64 of whole minisign files, whose data
 * lines are base64 again, so each is decoded twice and checked for size and algorithm. The key ids
 * must then match, the file signature and the global signature must both hold, and only after that
 * is the version in the trusted comment compared. The first failed step gives the error text.
 */
#include "update/signature.h"

#include <string>
#include <vector>

#include <sodium.h>

#include "base/base64.h"
#include "base/semver.h"
#include "base/utf8.h"

namespace velmora {
namespace {

constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
constexpr std::string_view kUnsupported = "This signature algorithm is not supported by this implementation";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kKeyIdBytes = 8;

// Both fields hold raw bytes, not text; read_public_key fixes their lengths.
struct PublicKey {
  std::string key_id;
  std::string key;  // 32 bytes
};

// The decoded signature file. The binary fields are raw bytes of fixed length, and the trusted
// comment is kept without its prefix.
struct Signature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 digest of the file
  std::string key_id;
  std::string signature;  // 64 bytes
  std::string trusted_comment;
  std::string global_signature;  // 64 bytes
};

// Lines ended by a line feed, with a carriage return before it dropped; a last line without one counts too.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    // Without a line feed, end is npos and substr takes the whole rest. "a\r\nb" gives "a" and
    // "b", and a final line feed adds no empty line.
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Undoes the outer base64 only. The two descriptions go into the message so that a wrongly pasted
// key can be told from a wrongly pasted signature.
Result<std::string> decode_file_text(std::string_view base64_text, std::string_view what, std::string_view origin) {
  auto bytes = base64::decode(base64_text);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) {
    return Error{"The " + std::string(what) + " \"" + std::string(base64_text) +
                 "\" could not be decoded as text. Check that it is valid base64 and that it is the whole content of " +
                 std::string(origin) + ", given as a string."};
  }
  return bytes;
}

Result<std::string> decode_line(std::string_view line, std::size_t size) {
  auto bytes = base64::decode(line);
  // The exact size matters beyond the format: the callers cut the bytes at fixed offsets, and
  // libsodium later reads fixed lengths through bare pointers.
  if (!bytes || bytes->size() != size) return Error{std::string(kInvalidEncoding)};
  return bytes;
}

bool known_algorithm(std::string_view id) { return id == "Ed" || id == "ED"; }

Result<PublicKey> read_public_key(std::string_view pubkey_text) {
  auto text = decode_file_text(pubkey_text, "public key", "the minisign public key file");
  if (!text) return Error{text.error()};
  auto lines = split_lines(*text);
  // The first line is a free comment that is skipped unread; the second carries the key.
  if (lines.size() < 2) return Error{std::string(kInvalidEncoding)};
  // Two bytes of algorithm, eight of key id and 32 of key, 42 in all.
  auto bytes = decode_line(lines[1], 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES);
  if (!bytes) return Error{bytes.error()};
  if (!known_algorithm(std::string_view(*bytes).substr(0, 2))) return Error{std::string(kUnsupported)};
  return PublicKey{bytes->substr(2, kKeyIdBytes), bytes->substr(2 + kKeyIdBytes)};
}

Result<Signature> read_signature(std::string_view signature_text) {
  auto text = decode_file_text(signature_text, "signature", "the signature file made when the release was packaged");
  if (!text) return Error{text.error()};
  auto lines = split_lines(*text);
  if (lines.size() < 4) return Error{std::string(kInvalidEncoding)};
  // Laid out like the key line but with a 64-byte signature at the end, so 74 bytes in all.
  auto bytes = decode_line(lines[1], 2 + kKeyIdBytes + crypto_sign_BYTES);
  if (!bytes) return Error{bytes.error()};
  std::string_view algorithm = std::string_view(*bytes).substr(0, 2);
  if (!known_algorithm(algorithm)) return Error{std::string(kUnsupported)};
  // The prefix has to be there because the global signature covers only the text after it.
  if (!lines[2].starts_with(kTrustedPrefix)) return Error{std::string(kInvalidEncoding)};
  auto global = decode_line(lines[3], crypto_sign_BYTES);
  if (!global) return Error{global.error()};
  return Signature{algorithm == "ED", bytes->substr(2, kKeyIdBytes), bytes->substr(2 + kKeyIdBytes),
                   std::string(lines[2].substr(kTrustedPrefix.size())), std::move(*global)};
}

// Only the message length is passed on. The signature must hold 64 bytes and the key 32, which
// decode_line has ensured for both.
bool ed25519_verify(std::string_view signature, std::string_view message, std::string_view key) {
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

// The digest has the largest size generichash offers, 64 bytes, and the null key makes it a plain
// unkeyed hash.
std::string blake2b_512(std::string_view data) {
  std::string digest(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                     reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
  return digest;
}

// The rest of the first tab-separated item that begins with "version:".
std::optional<std::string_view> signed_version(std::string_view trusted_comment) {
  constexpr std::string_view kItem = "version:";
  // Takes one item per round: "timestamp:1\tversion:1.2.3" skips the first and returns "1.2.3".
  // The result is a view into the comment, which must outlive it.
  while (true) {
    std::size_t tab = trusted_comment.find('\t');
    std::string_view item = trusted_comment.substr(0, tab);
    if (item.starts_with(kItem)) return item.substr(kItem.size());
    if (tab == std::string_view::npos) return std::nullopt;
    trusted_comment.remove_prefix(tab + 1);
  }
}

bool same_version(std::string_view signed_text, std::string_view announced) {
  auto a = parse_version(signed_text);
  auto b = parse_version(announced);
  // Parsed versions are compared by value; if either text does not parse, the two must match byte
  // for byte.
  if (a && b) return *a == *b;
  return signed_text == announced;
}

}  // namespace

Result<void> verify_update_signature(std::string_view file, std::string_view signature_text,
                                     std::string_view pubkey_text, std::string_view announced_version) {
  // libsodium has to be initialised before its other functions are used. Repeated calls are fine,
  // as it returns 1 when that was done before, and only a negative result is a failure.
  if (sodium_init() < 0) return Error{"The signature library could not be initialised."};
  auto key = read_public_key(pubkey_text);
  if (!key) return Error{key.error()};
  auto signature = read_signature(signature_text);
  if (!signature) return Error{signature.error()};
  // The id is only a label, but comparing it first gives a clearer message than a failed
  // verification would.
  if (signature->key_id != key->key_id)
    return Error{"The signature was created with a different key than the one provided"};
  bool file_ok = signature->prehashed ? ed25519_verify(signature->signature, blake2b_512(file), key->key)
                                      : ed25519_verify(signature->signature, file, key->key);
  // The global signature covers the 64 raw signature bytes followed by the trusted comment. This
  // binds the comment to this very file signature, so it cannot be moved to another one.
  std::string global_message = signature->signature + signature->trusted_comment;
  if (!file_ok || !ed25519_verify(signature->global_signature, global_message, key->key)) {
    return Error{"The signature verification failed"};
  }
  // Must stay after the check above, since until then the comment is unverified text. A comment
  // without a version item leaves nothing to compare.
  if (auto version = signed_version(signature->trusted_comment);
      version && !same_version(*version, announced_version)) {
    return Error{"The update was signed for version " + std::string(*version) +
                 " but the update endpoint announced version " + std::string(announced_version) +
                 ". The endpoint response may have been tampered with to force installing a different release."};
  }
  return {};
}

}  // namespace velmora
