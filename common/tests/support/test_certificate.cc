#include "support/test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>
#include <utility>

namespace velmora::testing {

TestCertificate::TestCertificate() : TestCertificate(nullptr) {}

TestCertificate TestCertificate::forged(std::string_view issuer_pem) {
  BIO* bio = BIO_new_mem_buf(issuer_pem.data(), static_cast<int>(issuer_pem.size()));
  X509* issuer = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!issuer) throw std::runtime_error("unreadable issuer certificate");
  TestCertificate forgery(issuer);
  X509_free(issuer);
  return forgery;
}

TestCertificate::TestCertificate(X509* issuer) {
  // A forged issuer is only considered when the signature's key type matches its key.
  const bool rsa = issuer && EVP_PKEY_get_base_id(X509_get0_pubkey(issuer)) == EVP_PKEY_RSA;
  // An RSA issuer gets an RSA key; any other issuer, or none, gets P-256.
  key = rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256");
  certificate = X509_new();
  if (!key || !certificate) throw std::runtime_error("certificate");
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  auto add = [&](int nid, const char* value) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    // X509_add_ext stores a copy, so the extension made here still has to be freed.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
  };
  add(NID_subject_alt_name, "IP:127.0.0.1");
  if (!issuer) add(NID_basic_constraints, "critical,CA:TRUE");
  // Signed last, because the signature covers every field set above.
  X509_sign(certificate, key, EVP_sha256());
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  // `data` points into the BIO's own buffer, so the text is copied before the BIO goes.
  pem.assign(data, static_cast<std::size_t>(size));
  BIO_free(bio);
}

// The source is left with null pointers, which its destructor can pass to the OpenSSL free
// functions without effect.
TestCertificate::TestCertificate(TestCertificate&& other) noexcept
    : certificate(std::exchange(other.certificate, nullptr)),
      key(std::exchange(other.key, nullptr)),
      pem(std::move(other.pem)) {}

TestCertificate::~TestCertificate() {
  X509_free(certificate);
  EVP_PKEY_free(key);
}

}  // namespace velmora::testing
