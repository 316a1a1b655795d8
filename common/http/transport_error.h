// The error texts of failures on the network, from what libcurl reports.
//
// Tested in this order: a time-out anywhere gives "The server did not answer in time.";
// a failure while connecting (name resolution, refused or unreachable connection, TLS
// handshake or certificate) gives "Could not connect: " and the deepest cause; the
// redirect limit gives "Too many redirects."; anything else gives the deepest cause alone.
#pragma once

#include <string>

namespace velmora {

// What libcurl said about one failed transfer.
struct CurlFailure {
  int code = 0;                // CURLcode
  long os_errno = 0;           // CURLINFO_OS_ERRNO
  long ssl_verify_result = 0;  // CURLINFO_SSL_VERIFYRESULT (an X509_V_* code)
  std::string detail;          // the transfer's error buffer, possibly empty
};

std::string transport_error_text(const CurlFailure& failure);

// The same for a transfer that just failed on `easy` (a CURL*) with `code`, its error
// buffer holding libcurl's detail.
std::string transfer_error_text(void* easy, int code, const char* error_buffer);

// The description of the deepest cause: the operating system's text for a socket error
// ("Connection refused (os error 111)"), the certificate verifier's text for a rejected
// certificate, else libcurl's own description.
std::string innermost_error_text(const CurlFailure& failure);

}  // namespace velmora
