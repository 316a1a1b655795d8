/*
 * Turns a prepared request into the JSON handed back to its caller, as a full view or as a short
 * record of what was sent. Both functions read the method, URL, headers and body through
 * prepared.view(). The full view also reaches past that copy into body_bytes, which is why it
 * tests the masked flag itself.
 */
#include "sending/request_views.h"

#include "base/base64.h"
#include "http/request_head.h"

namespace velmora::backend::sending {
namespace {

using nlohmann::ordered_json;

// A list of rows rather than an object, so repeated keys and their order survive.
ordered_json pairs_json(const std::vector<Pair>& pairs) {
  ordered_json out = ordered_json::array();
  for (const Pair& p : pairs) out.push_back({{"key", p.key}, {"value", p.value}});
  return out;
}

ordered_json body_json(const PreparedBody& body) {
  ordered_json out = {{"mode", body.mode}};
  if (body.mode == "raw") out["content"] = body.content;
  if (body.mode == "urlencoded") out["fields"] = pairs_json(body.fields);
  if (body.mode == "form-data") {
    ordered_json parts = ordered_json::array();
    for (const FormPart& p : body.parts) {
      parts.push_back({{"key", p.key}, {"value", p.value}, {"type", p.type}, {"index", p.index}});
    }
    out["parts"] = std::move(parts);
  }
  return out;
}

}  // namespace

nlohmann::ordered_json prepared_json(const Prepared& prepared) {
  const PreparedRequest& r = prepared.view();
  ordered_json out;
  out["method"] = r.method;
  out["url"] = r.url;
  out["headers"] = pairs_json(r.headers);
  out["body"] = body_json(r.body);
  if (!prepared.masked && r.body.mode == "form-data" && prepared.body_bytes) {
    out["body"]["content_base64"] = base64::encode(*prepared.body_bytes);
  }
  out["masked"] = prepared.masked;
  // An empty curl_auth and a missing auth_error are still written, as null, while a null
  // auth_debug leaves its member out.
  out["curl_auth"] = prepared.curl_auth.empty() ? ordered_json() : ordered_json(prepared.curl_auth);
  out["unresolved"] = prepared.unresolved;
  out["auth_error"] = prepared.auth_error ? ordered_json(*prepared.auth_error) : ordered_json();
  if (!prepared.auth_debug.is_null()) out["auth_debug"] = prepared.auth_debug;
  return out;
}

nlohmann::ordered_json sent_json(const Prepared& prepared) {
  const PreparedRequest& r = prepared.view();
  // Stays null unless the mode is raw or urlencoded, so a form-data send reports no body here.
  ordered_json body;
  if (r.body.mode == "raw") body = r.body.content;
  if (r.body.mode == "urlencoded") body = form_urlencode(r.body.fields);
  return {{"method", r.method}, {"url", r.url}, {"headers", pairs_json(r.headers)}, {"body", std::move(body)}};
}

}  // namespace velmora::backend::sending
