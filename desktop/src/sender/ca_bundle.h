// The trusted root certificates of the native sender: the system's PEM bundle as it was
// when the program was built. Nothing is read from disk at run time.
//
// Parsing the bundle costs about 20 ms, so it is parsed once per process into an OpenSSL
// store that every TLS connection shares read-only (OpenSSL locks a store internally);
// no connection, session or other per-send state is shared.
#pragma once

#include <string_view>

typedef struct x509_store_st X509_STORE;

namespace velmora {

extern const std::string_view kCaBundle;

// The roots of kCaBundle, parsed on first use; never freed. Thread-safe.
X509_STORE* shared_root_store();

}  // namespace velmora
