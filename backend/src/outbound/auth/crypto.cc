#include "outbound/auth/crypto.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace velmora::backend::auth {
namespace {

const EVP_MD* md(Digest algorithm) {
  switch (algorithm) {
    case Digest::Md5:
      return EVP_md5();
    case Digest::Sha1:
      return EVP_sha1();
    case Digest::Sha256:
      return EVP_sha256();
    case Digest::Sha384:
      return EVP_sha384();
    case Digest::Sha512:
      return EVP_sha512();
  }
  return EVP_sha256();
}

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// A private key's PEM must never be read from the terminal: encrypted keys fail instead.
int no_passphrase(char*, int, int, void*) { return 0; }

}  // namespace

std::string digest(Digest algorithm, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!EVP_Digest(data.data(), data.size(), out, &size, md(algorithm), nullptr)) {
    throw std::runtime_error("digest failed");
  }
  return std::string(reinterpret_cast<char*>(out), size);
}

std::string hmac(Digest algorithm, std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // OpenSSL refuses a null key pointer even for an empty key.
  static const unsigned char empty = 0;
  if (!HMAC(md(algorithm), key.empty() ? &empty : bytes(key), static_cast<int>(key.size()), bytes(data), data.size(),
            out, &size)) {
    throw std::runtime_error("HMAC failed");
  }
  return std::string(reinterpret_cast<char*>(out), size);
}

Result<std::string> rsa_sign(Digest algorithm, std::string_view pem, std::string_view data) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return Error{"The private key could not be read."};
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, no_passphrase, nullptr), EVP_PKEY_free);
  if (!key) {
    return Error{
        "The private key could not be read: paste an unencrypted RSA key in PEM form "
        "(-----BEGIN PRIVATE KEY----- or -----BEGIN RSA PRIVATE KEY-----)."};
  }
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return Error{"The private key is not an RSA key."};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t size = 0;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, md(algorithm), nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &size, bytes(data), data.size()) != 1) {
    return Error{"The RSA signature could not be made with this key."};
  }
  std::string out(size, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &size, bytes(data), data.size()) != 1) {
    return Error{"The RSA signature could not be made with this key."};
  }
  out.resize(size);
  return out;
}

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("no random bytes");
  }
  return out;
}

}  // namespace velmora::backend::auth
