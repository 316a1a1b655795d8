/*
 * Copies a finished exchange into JSON. The header, cookie and redirect lists are built first and
 * then moved into the output object, where missing optional values appear as null.
 */
#include "outbound/send_response.h"

namespace velmora::backend::outbound {
namespace {

// Keeps the key present for an absent value and tells it apart from an empty string, which stays
// "".
nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json send_response_json(const Response& response) {
  const HttpResponse& r = response.http;
  // Starting from array() makes an empty list come out as []; a default-made JSON value would be
  // null.
  nlohmann::ordered_json headers = nlohmann::ordered_json::array();
  // Headers stay a list of key and value objects, so repeated names such as Set-Cookie each keep
  // their own entry and order.
  for (const Pair& h : r.headers) headers.push_back({{"key", h.key}, {"value", h.value}});
  nlohmann::ordered_json cookies = nlohmann::ordered_json::array();
  for (const Cookie& c : response.cookies) {
    cookies.push_back({{"name", c.name},
                       {"value", c.value},
                       {"path", optional_text(c.path)},
                       {"expires", optional_text(c.expires)},
                       {"http_only", c.http_only},
                       {"secure", c.secure},
                       {"same_site", optional_text(c.same_site)}});
  }
  nlohmann::ordered_json redirects = nlohmann::ordered_json::array();
  for (const Redirect& hop : response.redirects) {
    redirects.push_back({{"status", hop.status}, {"from", hop.from}, {"to", hop.to}});
  }
  // Ordered JSON keeps insertion order, so the order of these assignments is the order of the
  // fields in the output.
  nlohmann::ordered_json out;
  out["status"] = r.status;
  out["status_text"] = r.status_text;
  out["headers"] = std::move(headers);
  out["cookies"] = std::move(cookies);
  out["content_type"] = optional_text(r.content_type);
  out["is_text"] = r.is_text;
  out["body"] = optional_text(r.body);
  out["body_base64"] = optional_text(r.body_base64);
  // Both size fields carry the same number.
  out["size"] = r.size;
  out["body_size"] = r.size;
  out["truncated"] = r.truncated;
  out["time_ms"] = static_cast<std::uint64_t>(r.time_ms);
  out["timings"] = {{"dns_ms", response.timings.dns_ms},
                    {"connect_ms", response.timings.connect_ms},
                    {"tls_ms", response.timings.tls_ms},
                    {"ttfb_ms", response.timings.ttfb_ms}};
  out["remote_ip"] = optional_text(r.remote_ip);
  out["final_url"] = r.final_url;
  out["redirects"] = std::move(redirects);
  return out;
}

// The connected flag is left out of the record, so a caller that needs it must read the Failure
// itself.
nlohmann::ordered_json failure_json(const Failure& failure) {
  return {{"code", failure.code}, {"message", failure.message}};
}

}  // namespace velmora::backend::outbound
