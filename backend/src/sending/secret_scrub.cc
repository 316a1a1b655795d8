#include "sending/secret_scrub.h"

#include <algorithm>

#include "base/base64.h"
#include "sending/limits.h"

namespace velmora::backend::sending {
namespace {

void add(std::vector<std::string>& list, const std::string& text) {
  if (text.size() >= kMinScrubbedSecret) list.push_back(text);
}

void add_withheld(std::vector<std::string>& list, const std::map<std::string, Value, std::less<>>& scope) {
  for (const auto& [name, value] : scope) {
    if (value.withheld) add(list, value.text);
  }
}

std::string masked(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kMask.size())) {
      text.replace(at, secret.size(), kMask);
    }
  }
  return text;
}

void scrub_texts(nlohmann::ordered_json& value, const std::vector<std::string>& secrets) {
  if (value.is_string()) {
    value = masked(value.get<std::string>(), secrets);
  } else if (value.is_structured()) {
    for (auto& member : value) scrub_texts(member, secrets);
  }
}

}  // namespace

std::vector<std::string> scrub_list(const Prepared& prepared, const Sources& sources) {
  std::vector<std::string> list;
  if (!prepared.masked || !prepared.shown) return list;
  add_withheld(list, sources.environment);
  add_withheld(list, sources.globals);
  for (const Pair& header : prepared.request.headers) {
    auto shown = auth::header_value(prepared.shown->headers, header.key);
    if (shown && *shown != header.value) add(list, header.value);
  }
  std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

void scrub_response(nlohmann::ordered_json& response, const std::vector<std::string>& secrets) {
  if (secrets.empty() || !response.is_object()) return;
  for (auto& [name, member] : response.items()) {
    if (name == "body_base64" && member.is_string()) {
      if (auto bytes = base64::decode(member.get<std::string>())) member = base64::encode(masked(*bytes, secrets));
    } else {
      scrub_texts(member, secrets);
    }
  }
}

}  // namespace velmora::backend::sending
