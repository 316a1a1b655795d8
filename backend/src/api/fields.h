// Reading an action's fields from its JSON body, collecting every problem at once.
//
// Each reader records a message under the field's name when the value is missing or
// of the wrong type, and returns a harmless default; the handler checks ok() before
// it reads or writes anything, and answers failure() (422 with `errors`) otherwise.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/action.h"

namespace velmora::backend {

class Fields {
 public:
  explicit Fields(const nlohmann::json& body) : m_body(body) {}

  // A required text: missing, null or "" is refused.
  std::string text(const std::string& name);
  // An optional text: missing or null gives nullopt.
  std::optional<std::string> optional_text(const std::string& name);
  // An optional name: a text on one line (base/one_line.h), so every record's name is read
  // by the same rule; missing or null gives nullopt.
  std::optional<std::string> optional_name(const std::string& name);
  // A required record id: a positive integer.
  std::int64_t id(const std::string& name);
  // An optional record id: missing or null gives nullopt, and so does 0 where it means
  // "none" (a scratch request, no environment).
  enum class Zero { Refused, MeansNone };
  std::optional<std::int64_t> optional_id(const std::string& name, Zero zero = Zero::Refused);
  // A required place in a list: an integer from 0.
  std::int64_t index(const std::string& name);
  // An optional yes or no: missing or null gives false.
  bool flag(const std::string& name);

  bool has(const std::string& name) const;

  // Adds a message of the handler's own (for example a length rule).
  void add(const std::string& name, const std::string& message);
  bool has_error(const std::string& name) const { return m_errors.contains(name); }

  bool ok() const { return m_errors.empty(); }
  Failure failure() const;

 private:
  const nlohmann::json* find(const std::string& name) const;

  const nlohmann::json& m_body;
  nlohmann::json m_errors = nlohmann::json::object();
  std::string m_first;
};

// The address rule every account form uses: a dot-separated local part of the usual
// characters (at most 64), "@", and dot-separated labels of letters, digits and
// inner hyphens (1 to 63 each); at most 254 in all.
bool is_email_shape(std::string_view text);

// The password rule: at least 8 characters with at least one letter and one digit.
bool is_strong_password(std::string_view text);

// Text without leading and trailing white space.
std::string trimmed(std::string_view text);

// Length in characters (UTF-8 code points), for the length rules.
std::size_t character_count(std::string_view text);

}  // namespace velmora::backend
