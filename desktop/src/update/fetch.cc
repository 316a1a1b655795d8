/*
 * Performs one blocking GET with libcurl, which follows the redirects itself. The two callbacks
 * record in a Transfer what arrived and why they stopped, and fetch turns those flags and
 * libcurl's code into a reply or a failure with a stage. An answer outside 2xx is a reply with an
 * empty body, not a failure.
 */
#include "update/fetch.h"

#include "base/curl_handles.h"
#include "http/response_capture.h"
#include "limits/limits.h"

namespace velmora {
namespace {

// Lives on fetch's stack and is shared with both callbacks through their user pointers, so it must
// outlast curl_easy_perform.
struct Transfer {
  CURL* handle = nullptr;
  const FetchRequest* request = nullptr;
  FetchReply reply;
  bool final_headers = false;  // the headers of the answer that is not followed have all arrived
  bool refused_status = false;
  bool too_large = false;
};

bool is_success(long status) { return status >= 200 && status <= 299; }

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  // libcurl calls this once per header line; the empty line closes one answer's headers. A
  // redirected transfer passes here several times, and the last answer decides final_headers.
  bool blank = (length == 2 && data[0] == '\r' && data[1] == '\n') || (length == 1 && data[0] == '\n');
  if (blank) {
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    // Interim answers and followed redirects are not the answer whose body is read.
    transfer->final_headers = status >= 200 && (status < 300 || status >= 400);
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &transfer->reply.status);
  if (!is_success(transfer->reply.status)) {
    // The flag is needed because libcurl reports only a write error for either abort; fetch reads
    // the flags to tell them apart.
    transfer->refused_status = true;
    return CURL_WRITEFUNC_ERROR;
  }
  // Checked before appending, so the body never exceeds the limit: with max_body 10 and 8 bytes
  // held, a block of 3 is refused, while one of 2 fits.
  if (transfer->reply.body.size() + length > transfer->request->max_body) {
    transfer->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer->reply.body.append(data, length);
  return length;
}

}  // namespace

std::string_view reason_phrase(long status) {
  std::string_view text =
      status >= 0 && status <= 0xFFFF ? velmora::reason_phrase(static_cast<std::uint16_t>(status)) : "";
  return text.empty() ? "<unknown status code>" : text;
}

Result<FetchReply, FetchFailure> fetch(const FetchRequest& request) {
  init_curl_once();
  const std::string sending = "error sending request for url (" + request.url + ")";
  CurlEasy handle(curl_easy_init());
  if (!handle) return FetchFailure{FetchStage::Request, "builder error"};
  CURL* h = handle.get();

  CurlList headers(curl_slist_append(nullptr, ("Accept: " + request.accept).c_str()));
  if (!headers) return FetchFailure{FetchStage::Request, "builder error"};

  Transfer transfer;
  transfer.handle = h;
  transfer.request = &request;

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUpdaterUserAgent);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kUpdateMaxRedirects);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR,
                   request.redirects == RedirectSchemes::HttpsOnly ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kUpdateConnectTimeoutMs);
  // A transfer slower than one byte per second for kUpdateStallSeconds is aborted. No total
  // time-out is set, so a slow but moving download may continue.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kUpdateStallSeconds);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_blob ca{};
  if (!request.extra_ca_pem.empty()) {
    ca.data = const_cast<char*>(request.extra_ca_pem.data());
    ca.len = request.extra_ca_pem.size();
    ca.flags = CURL_BLOB_COPY;
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &ca);
  }

  CURLcode code = curl_easy_perform(h);
  // The flags come before the code, since an abort by on_body also leaves code as an error and
  // would otherwise be reported as a decoding failure.
  if (transfer.refused_status) return FetchReply{transfer.reply.status, {}};
  const std::string redirecting = "error following redirect for url (" + request.url + ")";
  if (transfer.too_large) return FetchFailure{FetchStage::Body, request.too_large_text};
  if (code == CURLE_TOO_MANY_REDIRECTS) return FetchFailure{FetchStage::Request, redirecting};
  // The same code is returned when the first address has a refused scheme; without a redirect it
  // falls through to the sending message.
  if (code == CURLE_UNSUPPORTED_PROTOCOL) {
    long redirects = 0;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
    char* target = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target);
    // A Location onto a scheme that is not allowed: the redirect itself failed.
    if (redirects > 0 || target) return FetchFailure{FetchStage::Request, redirecting};
  }
  if (code != CURLE_OK) {
    // Once the final answer's headers are in, a failure belongs to the body; before that, to the
    // request.
    if (transfer.final_headers) return FetchFailure{FetchStage::Body, "error decoding response body"};
    return FetchFailure{FetchStage::Request, sending};
  }
  // An answer without a body never reaches on_body, so its status is fetched here.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.reply.status);
  if (!is_success(transfer.reply.status)) transfer.reply.body.clear();
  return std::move(transfer.reply);
}

}  // namespace velmora
