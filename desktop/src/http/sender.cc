/*
 * Sends one request and follows its redirects itself, with one libcurl transfer per hop on a
 * single easy handle. send_request checks the method and URL, prepares headers and body once, and
 * then loops: configure sets up the handle for the current hop, and on_header and on_body fill
 * that hop's Transfer while it runs. The decision left there replaces the hop, ends the send with
 * an error, or lets the captured response be returned. The Transfer, header list and error buffer
 * are passed by pointer, so they must live until the perform call is over.
 */
#include "http/sender.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>

#include "base/base64.h"
#include "base/curl_handles.h"
#include "base/limits.h"
#include "base/project_version.h"
#include "http/ca_bundle.h"
#include "http/curl_hop.h"
#include "http/multipart.h"
#include "http/proxy_environment.h"
#include "http/redirects.h"
#include "http/request_head.h"
#include "http/response_capture.h"
#include "http/transport_error.h"
#include "http/url.h"

namespace velmora {
namespace {

constexpr const char* kUserAgent = "Velmora-Desktop/" VELMORA_VERSION;

using Clock = std::chrono::steady_clock;

// The encoded request body and the Content-Type it brings.
struct PreparedBody {
  bool present = false;
  std::string bytes;
  std::optional<std::string> content_type;
  bool replaces_content_type = false;  // multipart: the boundary must be the one sent
};

// Encodes the body once, ahead of the first hop, so that later hops can reuse the same bytes. It
// fails when multipart encoding fails or binary data is not canonical base64. Text and binary
// bodies bring no Content-Type of their own.
Result<PreparedBody> prepare_body(const Body& body, std::string_view method) {
  PreparedBody out;
  if (std::holds_alternative<BodyNone>(body)) {
    // Methods that carry a body by nature say so with Content-Length: 0.
    out.present = method == "POST" || method == "PUT" || method == "PATCH";
  } else if (auto* text = std::get_if<BodyText>(&body)) {
    out.present = true;
    out.bytes = text->content;
  } else if (auto* form = std::get_if<BodyForm>(&body)) {
    out.present = true;
    out.bytes = form_urlencode(form->fields);
    out.content_type = "application/x-www-form-urlencoded";
  } else if (auto* multipart = std::get_if<BodyMultipart>(&body)) {
    auto encoded = encode_multipart(multipart->parts);
    if (!encoded) return Error{encoded.error()};
    out.present = true;
    out.content_type = encoded->content_type();
    out.replaces_content_type = true;
    out.bytes = std::move(encoded->bytes);
  } else if (auto* binary = std::get_if<BodyBinary>(&body)) {
    auto decoded = base64::decode(binary->data_base64);
    if (!decoded) return Error{"The file could not be read."};
    out.present = true;
    out.bytes = std::move(*decoded);
  }
  return out;
}

// Compares names exactly, so the caller must use the spelling the header map holds; the one call
// here asks in lower case.
bool has_header(const std::vector<Pair>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const Pair& p) { return p.key == name; });
}

// The state of one hop, shared with libcurl's callbacks.
struct Transfer {
  const Hop* hop = nullptr;
  std::uint64_t max_redirects = 0;
  std::uint64_t followed = 0;
  ResponseCapture capture;
  // Makes the redirect question a one-time one: libcurl also passes trailer lines to the header
  // callback, after the head is complete.
  bool decided = false;
  RedirectDecision decision;
  bool too_many = false;
};

// libcurl takes any return value other than the full length as an order to abort the transfer,
// which is how a redirect is cut short here.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  t->capture.on_header_line(std::string_view(data, length));
  if (t->decided || !t->capture.head_complete()) return length;
  t->decided = true;
  // A limit of 0 means redirects are not followed at all: the redirect response itself is
  // returned, with no "too many" error.
  if (t->max_redirects == 0) return length;
  t->decision = next_hop(*t->hop, t->capture.status(), t->capture.header("location"));
  if (t->decision.kind == RedirectDecision::Kind::Final) return length;
  // With a limit of 2, the hops with followed 0 and 1 may go on; a further redirect at followed 2
  // sets too_many.
  if (t->decision.kind == RedirectDecision::Kind::Follow && t->followed >= t->max_redirects) t->too_many = true;
  return 0;  // the redirect's own body is not wanted: stop this hop here
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // Returning 0 when the capture wants no more ends the transfer with a write error, which
  // send_request accepts if the capture is truncated.
  return t->capture.on_body(std::string_view(data, length)) ? length : 0;
}

CurlList header_list(const Hop& hop, const PreparedBody& body) {
  return CurlList(hop_header_lines(hop.headers, kUserAgent, body.present && hop.with_body, body.content_type,
                                   body.replaces_content_type));
}

// The set1 call takes its own reference, so freeing a TLS context leaves the shared store alive
// for later connections.
CURLcode install_roots(CURL*, void* ssl_ctx, void*) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), shared_root_store());
  return CURLE_OK;
}

// Runs for every hop on the same handle, so whatever can differ between hops, such as target,
// proxy, body and remaining time, has to be set again here.
void configure(CURL* h, const Hop& hop, const PreparedBody& body, Transfer& transfer, curl_slist* headers,
               const std::string& target, const ProxySettings& proxy, long timeout_ms, char* error_buffer) {
  set_hop_options(h, target, timeout_ms, kConnectTimeoutMs);

  // TLS is always verified, against the built-in roots only: no file or folder of the
  // system is looked at; the parsed roots are put into each TLS context as it is made
  // (an HTTPS proxy's too). A CA blob option would instead be copied into every
  // connection's settings and parsed for every TLS connection.
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_PROXY_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_PROXY_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, install_roots);

  // Setting both values explicitly, even to empty text, keeps libcurl from consulting the proxy
  // environment variables by itself.
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.proxy.c_str());
  curl_easy_setopt(h, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
  // Keeps a proxy's answer to CONNECT away from on_header, which would otherwise take it for the
  // server's response head.
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  set_hop_io(h, headers, error_buffer, on_header, on_body, &transfer);

  set_method_and_body(h, hop.method, body.present && hop.with_body ? &body.bytes : nullptr);
}

}  // namespace

Result<HttpResponse> send_request(HttpRequest request) {
  auto method = normalize_method(request.method);
  if (!method) return Error{method.error()};
  auto parsed = url::parse(trim_unicode_space(request.url));
  if (!parsed) return Error{"\"" + request.url + "\" is not a valid URL. Start it with http:// or https://."};
  if (parsed->scheme != "http" && parsed->scheme != "https") {
    return Error{"Only http:// and https:// URLs can be sent."};
  }

  init_curl_once();
  CurlEasy easy(curl_easy_init());
  if (!easy) return Error{curl_easy_strerror(CURLE_FAILED_INIT)};
  // A request for 0 becomes 1000 ms and one for 400000 becomes 300000, so 0 cannot turn the
  // time-out off.
  const std::uint64_t timeout_ms = std::clamp(request.timeout_ms, kMinSendTimeoutMs, kMaxSendTimeoutMs);

  Hop hop;
  hop.url = std::move(*parsed);
  hop.method = std::move(*method);
  auto credentials = take_credentials(hop.url);
  auto headers = build_header_map(request.headers);
  if (!headers) return Error{headers.error()};
  hop.headers = std::move(*headers);
  // An authorization header given with the request wins over credentials in the URL.
  if (credentials && !has_header(hop.headers, "authorization")) {
    hop.headers.insert(hop.headers.begin(), Pair{"authorization", std::move(*credentials)});
  }
  auto body = prepare_body(request.body, hop.method);
  if (!body) return Error{body.error()};

  // The clock starts just before the first request is handed to libcurl; the total
  // time-out covers every hop from there.
  std::optional<Clock::time_point> start;
  std::uint64_t followed = 0;
  for (;;) {
    long long left = static_cast<long long>(timeout_ms);
    if (start) {
      // Each hop gets what is left: with 30000 ms allowed and 12000 spent, the next one has 18000.
      // The check for zero matters because libcurl reads a time-out of 0 as none.
      left -= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *start).count();
      if (left <= 0) return Error{"The server did not answer in time."};
    }

    // A new Transfer for each hop drops what was captured from the redirect before it, so only the
    // last response reaches finish.
    Transfer transfer;
    transfer.hop = &hop;
    transfer.max_redirects = request.max_redirects;
    transfer.followed = followed;
    char error_buffer[CURL_ERROR_SIZE] = {0};
    const std::string target = hop.url.href();
    CurlList list = header_list(hop, *body);
    configure(easy.get(), hop, *body, transfer, list.get(), target, proxy_from_environment(hop.url.scheme),
              static_cast<long>(left), error_buffer);
    if (!start) start = Clock::now();
    const CURLcode rc = curl_easy_perform(easy.get());

    // These outcomes are tested before rc, because on_header stops such hops on purpose and
    // libcurl then reports a failure.
    if (transfer.too_many) return Error{"Too many redirects."};
    if (transfer.decision.kind == RedirectDecision::Kind::Refuse) return Error{transfer.decision.error};
    if (transfer.decision.kind == RedirectDecision::Kind::Follow) {
      hop = std::move(transfer.decision.next);
      ++followed;
      continue;
    }
    // Stopping at the cap makes libcurl report a write error: that is a success.
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && transfer.capture.truncated())) {
      return Error{transfer_error_text(easy.get(), rc, error_buffer)};
    }
    // Measured from the first hop's start, so the time includes the redirects, while the URL
    // returned is the last hop's.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *start).count();
    char* ip = nullptr;
    curl_easy_getinfo(easy.get(), CURLINFO_PRIMARY_IP, &ip);
    std::optional<std::string> remote_ip;
    if (ip && *ip) remote_ip = ip;
    return transfer.capture.finish(static_cast<std::uint64_t>(elapsed), hop.url.href(), std::move(remote_ip));
  }
}

}  // namespace velmora
