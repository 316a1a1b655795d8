/*
 * Replaces the references in a text with values from a fixed order of sources and records the
 * names that have none. fill walks the text once, asks lookup for each name and builds the
 * outgoing text, with a masked copy beside it from the first withheld value on. Missing names and
 * the withheld flag gather in the object across calls, so unresolved and withheld_used cover only
 * the texts filled so far.
 */
#include "sending/substitution.h"

#include "sending/references.h"

namespace velmora::backend::sending {
namespace {

// The signature builder's placeholder names, with "signature"; the client never lists them
// as missing while the authorisation is the signature builder.
bool is_builtin_name(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "method",      "url",          "path",    "query",      "host",        "body",
      "bodySha256",  "bodySha512",   "bodyMd5", "bodyBase64", "contentType", "timestamp",
      "timestampMs", "isoTimestamp", "date",    "nonce",      "uuid",        "signature"};
  for (std::string_view n : kNames) {
    if (n == name) return true;
  }
  return false;
}

}  // namespace

// The result's text is a view into the map that held the name, so it is valid only while that map
// stays unchanged. The first match ends the search even when its value is empty or withheld: a
// withheld environment value hides a readable global of the same name.
std::optional<Substituter::Found> Substituter::lookup(std::string_view name,
                                                      const auth::Placeholders* placeholders) const {
  if (placeholders) {
    if (auto it = placeholders->find(name); it != placeholders->end()) return Found{it->second, false};
  }
  if (auto it = m_sources.local.find(name); it != m_sources.local.end()) return Found{it->second, false};
  if (auto it = m_sources.environment.find(name); it != m_sources.environment.end()) {
    return Found{it->second.text, it->second.withheld};
  }
  if (auto it = m_sources.globals.find(name); it != m_sources.globals.end()) {
    return Found{it->second.text, it->second.withheld};
  }
  if (auto it = m_values.dynamic.find(name); it != m_values.dynamic.end()) return Found{it->second, false};
  return std::nullopt;
}

Filled Substituter::fill(std::string_view text, Section section, const auth::Placeholders* placeholders,
                         bool builtins_quiet) {
  Filled out;
  auto reference = next_reference(text);
  if (!reference) {
    out.text = std::string(text);
    return out;
  }
  out.text.reserve(text.size());
  auto append = [&](std::string_view plain, std::string_view shown) {
    out.text += plain;
    if (out.shown) *out.shown += shown;
  };
  std::size_t at = 0;
  for (; reference; reference = next_reference(text, reference->end)) {
    const std::string_view before = text.substr(at, reference->begin - at);
    append(before, before);
    at = reference->end;
    if (auto found = lookup(reference->name, placeholders)) {
      // Until the first withheld value both forms are equal, so the copy must be taken before that
      // value is appended. With t withheld as abc, "Bearer {{t}}" gives the text "Bearer abc" and
      // the shown form "Bearer ••••••".
      if (found->withheld && !out.shown) {
        out.shown = out.text;
        m_withheld_used = true;
      }
      append(found->text, found->withheld ? kMask : found->text);
      continue;
    }
    const std::string_view as_written = text.substr(reference->begin, reference->end - reference->begin);
    append(as_written, as_written);
    if (builtins_quiet && is_builtin_name(reference->name)) continue;
    const auto index = static_cast<std::size_t>(section);
    // The set admits a name once per section, while the vector keeps the order of first
    // appearance; unresolved() drops repeats between sections.
    if (m_seen[index].insert(std::string(reference->name)).second) m_unresolved[index].emplace_back(reference->name);
  }
  const std::string_view rest = text.substr(at);
  append(rest, rest);
  return out;
}

std::vector<std::string> Substituter::unresolved() const {
  std::vector<std::string> out;
  std::set<std::string_view> listed;
  for (const auto& names : m_unresolved) {
    for (const std::string& name : names) {
      if (listed.insert(name).second) out.push_back(name);
    }
  }
  return out;
}

std::string unresolved_sentence(const std::vector<std::string>& unresolved) {
  std::string names;
  for (const std::string& name : unresolved) names += (names.empty() ? "{{" : ", {{") + name + "}}";
  return "These variables have no value yet: " + names + ". Add them to an environment and select it.";
}

}  // namespace velmora::backend::sending
