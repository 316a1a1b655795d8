// Variable substitution for one send: every {{name}} reference (references.h) of a text is
// replaced by its value in one pass; a value is inserted as it is and never scanned again,
// so values cannot expand into each other or loop. A name without a value stays as written
// and is listed in `unresolved`, once, in the order url, headers, authorisation, body.
//
// A name's value comes from the first source that has it: the send's own values (set by
// scripts), the active environment, the globals (each already resolved by the caller to
// this user's current value over the shared initial value), then the eight dynamic names
// (send_values.h). Inside the signature builder's texts its placeholders come first.
//
// Secret values that this caller may not see (`withheld`, for a viewer) are tracked: each
// filled text then also has a `shown` form with the mask in their place, and the send is
// `masked`. One Substituter serves one send on one thread.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "outbound/auth/authorize.h"
#include "sending/send_values.h"

namespace velmora::backend::sending {

// What a viewer sees in place of a secret value.
inline constexpr std::string_view kMask = "••••••";

struct Value {
  std::string text;
  bool withheld = false;  // a secret whose clear value this caller may not see
  bool secret = false;    // of the secret type, whoever may see it
};

struct Sources {
  std::map<std::string, std::string, std::less<>> local;  // the send's own values
  std::map<std::string, Value, std::less<>> environment;  // the active environment; empty for none
  std::map<std::string, Value, std::less<>> globals;
};

enum class Section { Url, Headers, Auth, Body };

struct Filled {
  std::string text;                  // what goes out
  std::optional<std::string> shown;  // the caller's copy, when a withheld value went in
  const std::string& view() const { return shown ? *shown : text; }
};

// The sentence for names that have no value: "These variables have no value yet: {{a}},
// {{b}}. Add them to an environment and select it."
std::string unresolved_sentence(const std::vector<std::string>& unresolved);

class Substituter {
 public:
  Substituter(const Sources& sources, const SendValues& values) : m_sources(sources), m_values(values) {}

  // `placeholders` (the signature builder's) are looked up before the variables; with
  // `builtins_quiet`, a signature placeholder name without a value is not listed.
  Filled fill(std::string_view text, Section section, const auth::Placeholders* placeholders = nullptr,
              bool builtins_quiet = false);

  std::vector<std::string> unresolved() const;
  bool withheld_used() const { return m_withheld_used; }

 private:
  struct Found {
    std::string_view text;
    bool withheld = false;
  };
  std::optional<Found> lookup(std::string_view name, const auth::Placeholders* placeholders) const;

  const Sources& m_sources;
  const SendValues& m_values;
  std::array<std::vector<std::string>, 4> m_unresolved;  // per section, in order of appearance
  std::array<std::set<std::string, std::less<>>, 4> m_seen;
  bool m_withheld_used = false;
};

}  // namespace velmora::backend::sending
