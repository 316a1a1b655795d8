/*
 * Turns the built-in PEM text into one OpenSSL certificate store and hands every caller the same
 * pointer.
 */
#include "sender/ca_bundle.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>

namespace velmora {

X509_STORE* shared_root_store() {
  static X509_STORE* const store = [] {
    X509_STORE* s = X509_STORE_new();
    BIO* bio = BIO_new_mem_buf(kCaBundle.data(), static_cast<int>(kCaBundle.size()));
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
    for (int i = 0; infos && i < sk_X509_INFO_num(infos); ++i) {
      X509_INFO* info = sk_X509_INFO_value(infos, i);
      // An entry may hold a key or a revocation list instead of a certificate.
      if (info->x509) X509_STORE_add_cert(s, info->x509);
    }
    // The store holds its own references to the certificates.
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    BIO_free(bio);
    return s;
  }();
  return store;
}

}  // namespace velmora
