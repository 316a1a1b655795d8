// The embedded-file table against the dist folder it was generated from, and the request
// path fallbacks.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "context/embedded_files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact for hashing and comparing. A file that cannot be opened gives
// an empty string, not an error.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds a hash source as a Content-Security-Policy writes it. The digest's 32 bytes become 44
// base64 characters; EVP_EncodeBlock also writes a terminating zero, which its return value does
// not count, so 45 bytes of the buffer are used.
std::string sha256_source(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char encoded[64];
  const int n = EVP_EncodeBlock(encoded, digest, sizeof digest);
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), n) + "'";
}

TEST(EmbeddedFiles, TableHoldsEveryDistFileCompressedWithItsHash) {
  const fs::path dist = VELMORA_TEST_CLIENT_DIST;
  const EmbeddedFiles table = embedded_files();
  std::set<std::string> want_keys;
  // A multiset, because two scripts with the same content have equal hashes and the table must
  // list both.
  std::multiset<std::string> want_hashes;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    // A file assets/a.js under dist gets the key "/assets/a.js", with forward slashes on any
    // platform.
    const std::string key = "/" + entry.path().lexically_relative(dist).generic_string();
    want_keys.insert(key);
    const std::string bytes = read_bytes(entry.path());
    if (key.ends_with(".js")) want_hashes.insert(sha256_source(bytes));
    SCOPED_TRACE(key);
    const EmbeddedFile* file = find_file(table, key);
    ASSERT_NE(file, nullptr);
    Result<std::string> plain = decompress(*file);
    ASSERT_TRUE(plain.ok()) << plain.error();
    EXPECT_EQ(*plain, bytes);
    // Compressing a tiny or already compressed file can make it slightly larger, so the bound
    // leaves a small allowance above the original size.
    EXPECT_LT(file->size, bytes.size() + 16);
  }
  std::set<std::string> keys;
  for (const EmbeddedFile& file : table.files) {
    EXPECT_TRUE(file.key.starts_with("/")) << file.key;
    keys.insert(std::string(file.key));
  }
  EXPECT_EQ(keys, want_keys);
  // The set above hides duplicates; comparing the counts catches a key that is listed twice.
  EXPECT_EQ(table.files.size(), want_keys.size());

  std::vector<std::string> hashes(table.script_hashes.begin(), table.script_hashes.end());
  EXPECT_EQ(std::multiset<std::string>(hashes.begin(), hashes.end()), want_hashes);
  EXPECT_TRUE(std::is_sorted(hashes.begin(), hashes.end()));
  // 8 characters for the opening quote and "sha256-", 44 for the digest and 1 for the closing
  // quote make 53.
  for (const std::string& hash : hashes) EXPECT_EQ(hash.size(), 53u) << hash;
  EXPECT_TRUE(table.page_hashes.empty());
}

TEST(EmbeddedFiles, ContentTypesAreStrict) {
  const EmbeddedFiles table = embedded_files();
  for (const EmbeddedFile& file : table.files) {
    SCOPED_TRACE(file.key);
    if (file.key.ends_with(".js")) {
      EXPECT_EQ(file.content_type, "text/javascript");
    }
    if (file.key.ends_with(".html")) {
      EXPECT_EQ(file.content_type, "text/html");
    }
    if (file.key.ends_with(".css")) {
      EXPECT_EQ(file.content_type, "text/css");
    }
    if (file.key.ends_with(".svg")) {
      EXPECT_EQ(file.content_type, "image/svg+xml");
    }
  }
  // Checked only when the dist folder contains this script; its absence is not a failure.
  if (const EmbeddedFile* worker = find_file(table, "/script-sandbox.js")) {
    EXPECT_EQ(worker->content_type, "text/javascript");
  }
}

// size goes in as the capacity of the buffer and comes back as the compressed length, so the
// resize cuts off the unused tail.
std::string brotli(std::string_view text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// A table with pages at each fallback step, sorted by key as the generator sorts it.
class FallbackTable : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* key : {"/a b.txt", "/docs.html", "/guide/index.html", "/index.html", "/main.js"}) {
      m_data.push_back(brotli(std::string("content of ") + key));
    }
    const char* keys[] = {"/a b.txt", "/docs.html", "/guide/index.html", "/index.html", "/main.js"};
    // A second pass, run only once m_data is complete: adding strings can move the earlier ones,
    // and short strings keep their bytes inside the object, so pointers taken during the first
    // pass could dangle.
    for (std::size_t i = 0; i < m_data.size(); ++i) {
      m_files.push_back(
          {keys[i], "text/plain", reinterpret_cast<const unsigned char*>(m_data[i].data()), m_data[i].size()});
    }
    m_table.files = m_files;
  }
  std::vector<std::string> m_data;
  std::vector<EmbeddedFile> m_files;
  EmbeddedFiles m_table;
};

TEST_F(FallbackTable, RequestPathsResolveInTheDocumentedOrder) {
  struct Case {
    const char* name;
    const char* path;
    const char* want_key;
  };
  // "/docs" matches no key as it stands, then matches with ".html" added. "/main.js//" loses one
  // slash, and the remaining "/main.js/" matches nothing, so it ends at the index. %20 decodes to
  // a space and %61 to "a", while "%zz" is no valid escape and stays as written.
  const Case cases[] = {
      {"empty path", "", "/index.html"},
      {"root", "/", "/index.html"},
      {"exact file", "/main.js", "/main.js"},
      {"trailing slash dropped", "/main.js/", "/main.js"},
      {"only one trailing slash dropped", "/main.js//", "/index.html"},
      {"html suffix", "/docs", "/docs.html"},
      {"folder index", "/guide", "/guide/index.html"},
      {"folder index with slash", "/guide/", "/guide/index.html"},
      {"percent-decoded", "/a%20b.txt", "/a b.txt"},
      {"percent-decoded letters", "/m%61in.js", "/main.js"},
      {"bad escape kept", "/main%zz.js", "/index.html"},
      {"client route", "/w/12", "/index.html"},
      {"deep client route", "/w/12/settings", "/index.html"},
      {"no leading slash", "main.js", "/main.js"},
      {"case differs", "/MAIN.js", "/index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EmbeddedFile* file = resolve_request_path(m_table, c.path);
    // With an index in the table no path here may miss, which is what lets the client's own routes
    // load the page.
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->key, c.want_key);
  }
  // Follows one resolved entry to its bytes, so a right key with the wrong data would show.
  Result<std::string> plain = decompress(*resolve_request_path(m_table, "/docs"));
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(*plain, "content of /docs.html");
}

TEST_F(FallbackTable, MissOnlyWithoutAnIndexAndCorruptDataIsAnError) {
  // Position 3 is "/index.html" in the sorted list. The table is then assigned again so that it
  // describes the four remaining entries.
  m_files.erase(m_files.begin() + 3);
  m_table.files = m_files;
  EXPECT_EQ(resolve_request_path(m_table, "/w/1"), nullptr);
  EXPECT_EQ(find_file(m_table, "/index.html"), nullptr);

  // Not a valid brotli stream, so decompress must return an error that names the file's key.
  const unsigned char junk[] = {1, 2, 3, 4, 5};
  const EmbeddedFile broken{"/broken.js", "text/javascript", junk, sizeof junk};
  Result<std::string> plain = decompress(broken);
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.error(), "The embedded file \"/broken.js\" is corrupt.");
}

}  // namespace
}  // namespace velmora
