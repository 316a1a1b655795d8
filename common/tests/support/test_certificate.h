// Throw-away TLS certificates for 127.0.0.1, made at run time for the loopback test servers.
#pragma once

#include <openssl/types.h>

#include <string>
#include <string_view>

namespace velmora::testing {

struct TestCertificate {
  // Self-signed and marked as a certificate authority, so that a client told to trust `pem`
  // accepts it; any other client refuses it as self-signed.
  TestCertificate();
  // Names `issuer_pem`'s subject as its issuer while signed by a key of its own: a forgery
  // that only a verifier holding that issuer can tell from a missing issuer.
  static TestCertificate forged(std::string_view issuer_pem);

  TestCertificate(TestCertificate&& other) noexcept;
  TestCertificate& operator=(TestCertificate&&) = delete;
  ~TestCertificate();

  X509* certificate = nullptr;
  EVP_PKEY* key = nullptr;
  std::string pem;  // the certificate

 private:
  explicit TestCertificate(X509* issuer);
};

}  // namespace velmora::testing
