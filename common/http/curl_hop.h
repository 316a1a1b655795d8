// The libcurl settings of one hop that every sender of this program shares (the native
// sender and the backend's outbound client): HTTP/1.1, http and https only, no redirect
// following by libcurl (the one hop loop of exchange.h follows them), TLS verified, the
// method with its body, and the header lines.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/records.h"

namespace velmora {

// Resets `h`, then sets the target, the protocols, HTTP/1.1, the total and connect
// time-outs and TLS verification (peer and host name).
void set_hop_options(CURL* h, const std::string& target, long timeout_ms, long connect_timeout_ms);

// The hop's header lines, its error buffer (CURL_ERROR_SIZE bytes), and the callbacks that
// receive the head line by line and the body piece by piece, both with `user`; the body
// is read in 256 KiB pieces.
using CurlDataCallback = std::size_t (*)(char* data, std::size_t size, std::size_t count, void* user);
void set_hop_io(CURL* h, curl_slist* headers, char* error_buffer, CurlDataCallback on_header, CurlDataCallback on_body,
                void* user);

// GET, HEAD (no body is read), or the method with `body` (which must outlive the transfer);
// no body sends none.
void set_method_and_body(CURL* h, const std::string& method, const std::string* body);

// The header lines of one hop (names as given; an empty value is sent empty), with
// `user_agent` and "Accept: */*" unless the headers have their own. With a body:
// `content_type` is added when none is given or when `replaces_content_type` (a multipart
// boundary), else libcurl's form default is removed, and "Expect: 100-continue" is never
// sent. The caller owns the list (curl_slist_free_all).
curl_slist* hop_header_lines(const std::vector<Pair>& headers, std::string_view user_agent, bool sends_body,
                             const std::optional<std::string>& content_type = std::nullopt,
                             bool replaces_content_type = false);

}  // namespace velmora
