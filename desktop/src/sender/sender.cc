#include "sender/sender.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>

#include "base/base64.h"
#include "base/curl_handles.h"
#include "base/project_version.h"
#include "http/exchange.h"
#include "http/multipart.h"
#include "http/request_head.h"
#include "limits/limits.h"
#include "sender/ca_bundle.h"
#include "sender/proxy_environment.h"

namespace velmora {
namespace {

constexpr const char* kUserAgent = "Velmora-Desktop/" VELMORA_VERSION;

// The encoded request body and the Content-Type it brings.
struct PreparedBody {
  std::optional<std::string> bytes;  // none: the request has no body
  std::optional<std::string> content_type;
  bool replaces_content_type = false;  // multipart: the boundary must be the one sent
};

Result<PreparedBody> prepare_body(const Body& body) {
  PreparedBody out;
  if (auto* text = std::get_if<BodyText>(&body)) {
    out.bytes = text->content;
  } else if (auto* form = std::get_if<BodyForm>(&body)) {
    out.bytes = form_urlencode(form->fields);
    out.content_type = "application/x-www-form-urlencoded";
  } else if (auto* multipart = std::get_if<BodyMultipart>(&body)) {
    auto encoded = encode_multipart(multipart->parts);
    if (!encoded) return Error{encoded.error()};
    out.content_type = encoded->content_type();
    out.replaces_content_type = true;
    out.bytes = std::move(encoded->bytes);
  } else if (auto* binary = std::get_if<BodyBinary>(&body)) {
    auto decoded = base64::decode(binary->data_base64);
    if (!decoded) return Error{"The file could not be read."};
    out.bytes = std::move(*decoded);
  }
  return out;
}

CURLcode install_roots(CURL*, void* ssl_ctx, void*) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), shared_root_store());
  return CURLE_OK;
}

// The desktop's hops: the built-in roots, and the proxy the environment names for the hop's
// scheme. Nothing is refused here: the user may send wherever they like.
class DesktopHops final : public HopPolicy {
 public:
  Result<void, ExchangeFailure> check(const Hop&, std::chrono::steady_clock::time_point, std::size_t) override {
    return {};
  }

  void configure(CURL* h, const Hop& hop) override {
    // TLS is always verified, against the built-in roots only: no file or folder of the
    // system is looked at; the parsed roots are put into each TLS context as it is made
    // (an HTTPS proxy's too). A CA blob option would instead be copied into every
    // connection's settings and parsed for every TLS connection.
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_PROXY_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_PROXY_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, install_roots);

    // libcurl keeps its own copies of option strings.
    const ProxySettings proxy = proxy_from_environment(hop.url.scheme);
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  }

  Result<void, ExchangeFailure> review(const Hop&) override { return {}; }
  void followed(const Hop&, const Hop&) override {}
};

}  // namespace

Result<HttpResponse> send_request(HttpRequest request) {
  auto hop = first_hop(request.method, request.url, request.headers);
  if (!hop) return hop.error();
  auto body = prepare_body(request.body);
  if (!body) return Error{body.error()};

  init_curl_once();
  CurlEasy easy(curl_easy_init());
  if (!easy) return Error{curl_easy_strerror(CURLE_FAILED_INIT)};

  ExchangeRequest exchange;
  exchange.first = std::move(*hop);
  exchange.body = std::move(body->bytes);
  exchange.content_type = std::move(body->content_type);
  exchange.replaces_content_type = body->replaces_content_type;
  exchange.user_agent = kUserAgent;
  exchange.timeout_ms = std::clamp(request.timeout_ms, kMinSendTimeoutMs, kMaxSendTimeoutMs);
  exchange.max_redirects = request.max_redirects;
  DesktopHops policy;
  auto answer = run_exchange(easy.get(), exchange, policy);
  if (!answer) return answer.error();
  return std::move(answer->http);
}

}  // namespace velmora
