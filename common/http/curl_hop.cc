/*
 * Prepares a libcurl easy handle for a single HTTP exchange. set_hop_options must come first
 * because it resets the handle; set_hop_io and set_method_and_body then add to it.
 * hop_header_lines builds a list in the form set_hop_io takes.
 */
#include "http/curl_hop.h"

#include <algorithm>

namespace velmora {
namespace {

// Compares exactly, so header keys must be in lower case to be found.
bool has_header(const std::vector<Pair>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const Pair& p) { return p.key == name; });
}

}  // namespace

void set_hop_options(CURL* h, const std::string& target, long timeout_ms, long connect_timeout_ms) {
  // Clears the options of an earlier request but keeps live connections for reuse.
  curl_easy_reset(h);
  curl_easy_setopt(h, CURLOPT_URL, target.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Keeps libcurl from using signals for timeouts, which matters in a program with threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // A redirect comes back as an ordinary response for the caller to handle.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Sends "/a/../b" as written instead of collapsing it.
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(connect_timeout_ms, timeout_ms));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
}

void set_hop_io(CURL* h, curl_slist* headers, char* error_buffer, CurlDataCallback on_header, CurlDataCallback on_body,
                void* user) {
  // libcurl stores these pointers without copying, so the buffer, the header list and the user
  // data must last until the transfer ends.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, user);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, user);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
}

void set_method_and_body(CURL* h, const std::string& method, const std::string* body) {
  if (method == "HEAD") {
    // Tells libcurl to expect no response body; a given request body is ignored.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (body) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // The explicit size lets the body contain zero bytes. The data is not copied and must outlive
    // the transfer.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    // Replaces just the method word, so a PUT still sends its body the way a POST does.
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    if (method != "GET") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
}

// The caller owns the returned list and frees it after the transfer.
curl_slist* hop_header_lines(const std::vector<Pair>& headers, std::string_view user_agent, bool sends_body,
                             const std::optional<std::string>& content_type, bool replaces_content_type) {
  curl_slist* list = nullptr;
  auto add = [&](const std::string& line) { list = curl_slist_append(list, line.c_str()); };
  for (const Pair& h : headers) {
    if (sends_body && replaces_content_type && h.key == "content-type") continue;
    // libcurl reads "name:" as "remove this header"; "name;" sends it empty.
    add(h.value.empty() ? h.key + ";" : h.key + ": " + h.value);
  }
  if (!has_header(headers, "user-agent")) add("User-Agent: " + std::string(user_agent));
  if (!has_header(headers, "accept")) add("Accept: */*");
  if (sends_body) {
    if (content_type && (replaces_content_type || !has_header(headers, "content-type"))) {
      add("Content-Type: " + *content_type);
    } else if (!has_header(headers, "content-type")) {
      add("Content-Type:");  // libcurl would label every body as a form
    }
    if (!has_header(headers, "expect")) add("Expect:");  // no 100-continue round trip
  }
  return list;
}

}  // namespace velmora
