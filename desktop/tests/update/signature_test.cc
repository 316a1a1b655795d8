/*
 * Checks the update signature verifier against minisign keys and signature files, both good and
 * deliberately broken. One test runs the minisign command-line tool, so the verifier is also held
 * to files that the helper code did not make; the others take their keys and signatures from
 * TestKeys. Results pass through verify(), which folds success and failure into one string, so
 * that a table row can state the exact message it expects. Where a broken file is needed, its
 * lines are built one by one and joined with signature_file or by hand.
 */
#include "update/signature.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "test_keys.h"

namespace velmora {
namespace {

using testing::base64;
using testing::Hashing;
using testing::signature_file;
using testing::TestKeys;

const std::string kFile = "MZ pretend installer\x00\x01\x02 bytes";
const std::string kComment = "timestamp:1700000000\tfile:Velmora-1.0.1-installer.exe\tversion:1.0.1";

// Gives "ok" on success and the error text otherwise, so a changed message fails these tests just
// as a changed verdict does.
std::string verify(std::string_view file, std::string_view signature, std::string_view pubkey,
                   std::string_view version) {
  auto verified = verify_update_signature(file, signature, pubkey, version);
  return verified ? "ok" : verified.error();
}

TEST(Signature, AcceptsBothHashingsAndBindsTheVersion) {
  TestKeys keys;
  // Views are enough in this table: they point at string literals and at kComment, which outlive
  // it.
  struct Case {
    std::string_view name, comment;
    Hashing hashing;
    std::string_view announced, result;
  };
  // The signed version is the first tab-separated field of the trusted comment that begins with
  // `version:`. With 1.2.0 in the first such field, 1.3.0 in the second and 1.3.0 announced, 1.2.0
  // is compared and the update refused. In "file:x version:9.9.9" the item follows a space inside
  // another field, so there is no signed version to compare and the file is accepted. A leading v
  // makes no difference, but build metadata does: 1.0.1+2 is not 1.0.1.
  const Case cases[] = {
      {"prehashed", kComment, Hashing::Prehashed, "1.0.1", "ok"},
      {"plain", kComment, Hashing::Plain, "1.0.1", "ok"},
      {"no version item", "timestamp:1700000000\tfile:x", Hashing::Prehashed, "1.0.1", "ok"},
      {"empty comment", "", Hashing::Prehashed, "1.0.1", "ok"},
      {"v prefix", "version:v1.0.1", Hashing::Prehashed, "1.0.1", "ok"},
      {"only the first version item counts", "version:1.0.1\tversion:9.9.9", Hashing::Prehashed, "1.0.1", "ok"},
      {"item must begin the field", "file:x version:9.9.9", Hashing::Prehashed, "1.0.1", "ok"},
      {"other version", "version:1.0.2", Hashing::Prehashed, "1.0.1",
       "The update was signed for version 1.0.2 but the update endpoint announced version 1.0.1. The endpoint response "
       "may have been tampered with to force installing a different release."},
      {"first item wins over a later matching one", "version:1.2.0\tversion:1.3.0", Hashing::Plain, "1.3.0",
       "The update was signed for version 1.2.0 but the update endpoint announced version 1.3.0. The endpoint response "
       "may have been tampered with to force installing a different release."},
      {"build metadata differs", "version:1.0.1+2", Hashing::Prehashed, "1.0.1",
       "The update was signed for version 1.0.1+2 but the update endpoint announced version 1.0.1. The endpoint "
       "response may have been tampered with to force installing a different release."},
      {"unreadable signed version compares as text", "version:latest", Hashing::Prehashed, "1.0.1",
       "The update was signed for version latest but the update endpoint announced version 1.0.1. The endpoint "
       "response may have been tampered with to force installing a different release."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The signature is made anew over each row's own comment and is valid, so a refusal here can
    // only come from the version comparison.
    EXPECT_EQ(verify(kFile, keys.sign(kFile, c.comment, c.hashing), keys.pubkey(), c.announced), c.result);
  }
}

TEST(Signature, RefusesWrongKeysAndChangedBytes) {
  // Two separate pairs, which differ in their random key ids as well as in the keys themselves.
  TestKeys keys, other;
  const std::string signature = keys.sign(kFile, kComment);
  std::string changed = kFile;
  // Flips the lowest bit of one byte, turning the first 'e' of "pretend" (0x65) into 'd' (0x64);
  // the length stays the same.
  changed[5] ^= 0x01;
  // A trusted comment changed after signing breaks the global signature.
  std::string line2 = base64(keys.signature_line(kFile, "ED"));
  // Signed over kComment, so it no longer fits once another comment is put above it.
  std::string line4 = base64(keys.global_line(kFile, "ED", kComment));
  std::string forged_comment = base64(signature_file(line2, "timestamp:1700000000\tversion:2.0.0", line4));

  EXPECT_EQ(verify(changed, signature, keys.pubkey(), "1.0.1"), "The signature verification failed");
  EXPECT_EQ(verify(kFile + "x", signature, keys.pubkey(), "1.0.1"), "The signature verification failed");
  // The announced version equals the forged 2.0.0, so the version comparison would pass; only the
  // global signature gives the change away.
  EXPECT_EQ(verify(kFile, forged_comment, keys.pubkey(), "2.0.0"), "The signature verification failed");
  // A foreign key has its own message, told apart by the key id, instead of the general
  // verification failure.
  EXPECT_EQ(verify(kFile, signature, other.pubkey(), "1.0.1"),
            "The signature was created with a different key than the one provided");
}

TEST(Signature, RefusesMalformedKeysAndSignatures) {
  TestKeys keys;
  const std::string pubkey = keys.pubkey();
  // Well-formed second and fourth lines, so that a row below can break one part and keep the rest
  // valid.
  const std::string line2 = base64(keys.signature_line(kFile, "ED"));
  const std::string line4 = base64(keys.global_line(kFile, "ED", kComment));
  auto sig = [](std::string_view file) { return base64(file); };
  // Replaces only the two algorithm bytes; key id and signature stay as they were, so the
  // algorithm is the one thing left to refuse.
  const std::string unsupported = base64("Xx" + keys.signature_line(kFile, "ED").substr(2));
  // The bytes 0xff and 0xfe never occur in UTF-8, so the base64 decodes but the result is not
  // text.
  const std::string bad_utf8 = base64("\xff\xfe not text");

  // Unlike the table above, this one owns its strings: many are built from temporaries, and views
  // of those would dangle.
  struct Case {
    std::string_view name;
    std::string signature, key, error;
  };
  // Symbols are reported by byte value and offset: '$' is 36, a newline 10 and 'J' 74. "QUJDR" has
  // one symbol after a full group of four, which carries 6 bits and cannot make a byte. In "QUJ="
  // the J stands for 001001, whose last two bits belong to no byte and must be zero. The short
  // signature line keeps 20 base64 characters, or 15 bytes, of the 74 it needs.
  const Case cases[] = {
      {"signature not base64", "abc$", pubkey, "Invalid symbol 36, offset 3."},
      {"key not base64", sig(signature_file(line2, kComment, line4)), "QUJD\n", "Invalid symbol 10, offset 4."},
      {"missing padding", "QUI", pubkey, "Invalid padding"},
      {"padding in the middle", "QQ==QUJD", pubkey, "Invalid padding"},
      {"lone last symbol", "QUJDR", pubkey, "Invalid input length: 5"},
      {"trailing bits set", "QUJ=", pubkey, "Invalid last symbol 74, offset 2."},
      {"signature not UTF-8", bad_utf8, pubkey,
       "The signature \"" + bad_utf8 +
           "\" could not be decoded as text. Check that it is valid base64 and that it is the whole content of the "
           "signature file made when the release was packaged, given as a string."},
      {"three lines", sig("untrusted comment: x\n" + line2 + "\ntrusted comment: x\n"), pubkey,
       "Invalid encoding in minisign data"},
      {"short signature line", sig(signature_file(line2.substr(0, 20), kComment, line4)), pubkey,
       "Invalid encoding in minisign data"},
      {"no trusted comment prefix",
       sig("untrusted comment: x\n" + line2 + "\ncomment: " + kComment + "\n" + line4 + "\n"), pubkey,
       "Invalid encoding in minisign data"},
      {"global signature not base64", sig(signature_file(line2, kComment, "!!!!")), pubkey,
       "Invalid encoding in minisign data"},
      {"unknown algorithm", sig(signature_file(unsupported, kComment, line4)), pubkey,
       "This signature algorithm is not supported by this implementation"},
      {"key with one line", sig(signature_file(line2, kComment, line4)), base64("untrusted comment: only\n"),
       "Invalid encoding in minisign data"},
      {"empty key", sig(signature_file(line2, kComment, line4)), "", "Invalid encoding in minisign data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // File and announced version are the good ones in every row, so the error comes from the
    // signature or the key.
    EXPECT_EQ(verify(kFile, c.signature, c.key, "1.0.1"), c.error);
  }
}

TEST(Signature, AcceptsCarriageReturnsInTheFiles) {
  TestKeys keys;
  // Despite its name, `file` holds the second line of the signature file.
  std::string file = base64(keys.signature_line(kFile, "ED"));
  // Joined by hand because signature_file ends its lines with a bare newline. The global signature
  // covers the comment without its carriage return, so "ok" also shows that the return is stripped
  // before that check.
  std::string text = "untrusted comment: x\r\n" + file + "\r\ntrusted comment: " + kComment + "\r\n" +
                     base64(keys.global_line(kFile, "ED", kComment)) + "\r\n";
  EXPECT_EQ(verify(kFile, base64(text), keys.pubkey(), "1.0.1"), "ok");
}

// The format check that matters most: files made by the minisign tool itself.
TEST(Signature, VerifiesFilesSignedByMinisign) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("velmora-minisign-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // The temporary stream closes at the end of this statement, so the content is on disk before
  // minisign reads it.
  std::ofstream(dir / "setup.exe", std::ios::binary) << kFile;
  std::string d = dir.string();
  // -W makes a key without a password, as a prompt would stall the test; -f overwrites a key pair
  // left in the folder.
  std::string make = "minisign -G -W -f -p " + d + "/key.pub -s " + d + "/key.sec >/dev/null 2>&1";
  // Without -x the signature is written beside the file, as setup.exe.minisig.
  std::string sign = "minisign -S -s " + d + "/key.sec -m " + d + "/setup.exe -t 'version:1.0.1' >/dev/null 2>&1";
  // -l asks for the legacy form, which signs the file itself and not its digest, so both hashings
  // are covered by the real tool.
  std::string sign_legacy = "minisign -S -l -s " + d + "/key.sec -m " + d + "/setup.exe -x " + d +
                            "/legacy.sig -t 'version:1.0.1' >/dev/null 2>&1";
  // Assertions, since the later steps need the files made here: the key pair first, then the two
  // signatures. The minisign command must be installed.
  ASSERT_EQ(std::system(make.c_str()), 0);
  ASSERT_EQ(std::system(sign.c_str()), 0);
  ASSERT_EQ(std::system(sign_legacy.c_str()), 0);
  std::string pubkey = base64(read(dir / "key.pub"));
  EXPECT_EQ(verify(kFile, base64(read(dir / "setup.exe.minisig")), pubkey, "1.0.1"), "ok");
  EXPECT_EQ(verify(kFile, base64(read(dir / "legacy.sig")), pubkey, "1.0.1"), "ok");
  EXPECT_EQ(verify(kFile + "!", base64(read(dir / "setup.exe.minisig")), pubkey, "1.0.1"),
            "The signature verification failed");
  // The whole file is the key: a comment line (its key id is written without leading zeros, so
  // its length varies) and the 42-byte key in base64.
  const std::string key_file = read(dir / "key.pub");
  // 42 bytes are 14 groups of three, so 14 * 4 = 56 base64 characters, and the closing newline
  // makes 57.
  EXPECT_EQ(key_file.size() - key_file.find('\n') - 1, 57u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velmora
