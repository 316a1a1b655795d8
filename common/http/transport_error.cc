/*
 * Turns the codes of a failed transfer into one text for people. transfer_error_text collects the
 * error number and certificate result from the handle, transport_error_text sorts the failure by
 * kind, and innermost_error_text supplies the cause that the connect and catch-all cases print.
 */
#include "http/transport_error.h"

#include <curl/curl.h>
#include <openssl/x509.h>

#include <cerrno>

#include "base/os_error.h"

namespace velmora {
namespace {

bool is_connect_failure(int code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_PROXY:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string innermost_error_text(const CurlFailure& f) {
  // The error number counts only beside codes for socket work; with another code it is passed over
  // here, though transport_error_text still looks at it for ETIMEDOUT.
  if (f.os_errno != 0 &&
      (f.code == CURLE_COULDNT_CONNECT || f.code == CURLE_RECV_ERROR || f.code == CURLE_SEND_ERROR)) {
    return os_error_text(static_cast<int>(f.os_errno));
  }
  // A rejected certificate whose verify result is X509_V_OK has no verifier text to give, so the
  // error buffer speaks instead.
  if (f.code == CURLE_PEER_FAILED_VERIFICATION && f.ssl_verify_result != X509_V_OK) {
    return X509_verify_cert_error_string(f.ssl_verify_result);
  }
  if (!f.detail.empty()) return f.detail;
  return curl_easy_strerror(static_cast<CURLcode>(f.code));
}

std::string transfer_error_text(void* easy, int code, const char* error_buffer) {
  CurlFailure failure;
  failure.code = code;
  failure.detail = error_buffer;
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &failure.os_errno);
  curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &failure.ssl_verify_result);
  return transport_error_text(failure);
}

std::string transport_error_text(const CurlFailure& f) {
  if (f.code == CURLE_OPERATION_TIMEDOUT || f.os_errno == ETIMEDOUT) return "The server did not answer in time.";
  if (is_connect_failure(f.code)) return "Could not connect: " + innermost_error_text(f);
  if (f.code == CURLE_TOO_MANY_REDIRECTS) return "Too many redirects.";
  return innermost_error_text(f);
}

}  // namespace velmora
