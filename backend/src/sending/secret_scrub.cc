/*
 * Gathers the clear texts that must not be shown and replaces them in strings, JSON values,
 * responses and history records. The list functions collect values from a send's sources and
 * headers and order them longest first. The scrub functions apply such a list from front to back,
 * and each of them ends in scrub_text, one string at a time. An empty list leaves the input as it
 * was.
 */
#include "sending/secret_scrub.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/base64.h"
#include "sending/limits.h"

namespace velmora::backend::sending {
namespace {

// The length floor keeps very short values out, since masking them would hit ordinary text
// throughout a response.
void add(std::vector<std::string>& list, const std::string& text) {
  if (text.size() >= kMinScrubbedSecret) list.push_back(text);
}

void add_withheld(std::vector<std::string>& list, const std::map<std::string, Value, std::less<>>& scope) {
  for (const auto& [name, value] : scope) {
    if (value.withheld) add(list, value.text);
  }
}

void add_secret(std::vector<std::string>& list, const std::map<std::string, Value, std::less<>>& scope) {
  for (const auto& [name, value] : scope) {
    if (value.secret) add(list, value.text);
  }
}

// Longest first, so a secret that contains another is masked whole.
std::vector<std::string> longest_first(std::vector<std::string> list) {
  // Equal lengths fall back to comparing the text, which puts duplicates side by side as
  // std::unique needs. If "abcd" were replaced before "abcdef", the trailing "ef" would be left
  // behind the mask.
  std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

// Goes down through arrays and objects and rewrites string values in place; object keys, numbers
// and booleans stay as they are.
template <class Json>
void scrub_texts(Json& value, const std::vector<std::string>& secrets) {
  if (value.is_string()) {
    value = scrub_text(value.template get<std::string>(), secrets);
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
    // A value that differs between the outgoing request and the shown copy was masked there, so
    // its clear form joins the list.
    if (shown && *shown != header.value) add(list, header.value);
  }
  return longest_first(std::move(list));
}

// For an unmasked caller scrub_list returns nothing, yet the secret values are still added. They
// are appended after a sorted list, hence the second sort.
std::vector<std::string> history_scrub_list(const Prepared& prepared, const Sources& sources) {
  std::vector<std::string> list = scrub_list(prepared, sources);
  add_secret(list, sources.environment);
  add_secret(list, sources.globals);
  return longest_first(std::move(list));
}

std::string scrub_text(std::string text, const std::vector<std::string>& secrets) {
  if (secrets.empty()) return text;
  // Searched in a lower-cased copy kept in step with the text: ASCII case folding keeps
  // every byte in its place, and the mask has no ASCII letter to fold.
  std::string folded = ascii_lower(text);
  for (const std::string& secret : secrets) {
    const std::string wanted = ascii_lower(secret);
    // Resuming past the mask keeps a secret that occurs inside the mask from matching forever. The
    // list must hold no empty text, because find would match it at each position.
    for (std::size_t at = folded.find(wanted); at != std::string::npos; at = folded.find(wanted, at + kMask.size())) {
      text.replace(at, wanted.size(), kMask);
      folded.replace(at, wanted.size(), kMask);
    }
  }
  return text;
}

void scrub_response(nlohmann::ordered_json& response, const std::vector<std::string>& secrets) {
  if (secrets.empty() || !response.is_object()) return;
  for (auto& [name, member] : response.items()) {
    // A secret cannot be found in its base64 form, so the bytes are decoded, masked and encoded
    // again.
    if (name == "body_base64" && member.is_string()) {
      if (auto bytes = base64::decode(member.get<std::string>())) {
        member = base64::encode(scrub_text(std::move(*bytes), secrets));
      }
    } else {
      scrub_texts(member, secrets);
    }
  }
}

void scrub_json(nlohmann::ordered_json& value, const std::vector<std::string>& secrets) {
  if (!secrets.empty()) scrub_texts(value, secrets);
}

void scrub_history(HistoryRecord& record, const std::vector<std::string>& secrets) {
  if (secrets.empty()) return;
  record.url = scrub_text(std::move(record.url), secrets);
  if (record.error) record.error = scrub_text(std::move(*record.error), secrets);
  if (!record.response_meta.is_object()) return;
  for (const char* name : {"error", "final_url", "redirects"}) {
    auto found = record.response_meta.find(name);
    if (found != record.response_meta.end()) scrub_texts(*found, secrets);
  }
}

}  // namespace velmora::backend::sending
