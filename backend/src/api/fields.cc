/*
 * Reads typed fields out of a JSON body and gathers the problems as it goes, along with the text
 * rules that handlers apply to the values. The readers look values up through find() and report
 * through add(), which fills the error object that ok() tests and failure() sends. A reader's
 * default can look like real input, so results count only once ok() holds.
 */
#include "api/fields.h"

#include "base/ascii.h"
#include "base/one_line.h"

namespace velmora::backend {

namespace {

// Makes a field name readable in a message: "workspace_id" becomes "workspace id".
std::string label(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c == '_') c = ' ';
  }
  return out;
}

// The dot is left out because dot_separated() has already split on it.
bool is_local_char(char c) {
  static constexpr std::string_view extra = "!#$%&'*+/=?^_`{|}~-";
  return is_ascii_alnum(c) || extra.find(c) != std::string_view::npos;
}

bool is_label(std::string_view label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  for (const char c : label) {
    if (!is_ascii_alnum(c) && c != '-') return false;
  }
  return true;
}

// Runs `check` on each piece between dots and stops at the first refusal. Empty pieces are passed
// on as well: "a..b" gives "a", "" and "b", so a check that refuses empty text also rules out
// leading, trailing and doubled dots.
template <class Check>
bool dot_separated(std::string_view text, Check check) {
  std::size_t start = 0;
  while (true) {
    auto dot = text.find('.', start);
    auto piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!check(piece)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

// Treats a null value like a missing key, and a body that is not an object as having no fields.
// The pointer leads into m_body, so it is good only while that body lives unchanged.
const nlohmann::json* Fields::find(const std::string& name) const {
  if (!m_body.is_object()) return nullptr;
  auto it = m_body.find(name);
  if (it == m_body.end() || it->is_null()) return nullptr;
  return &*it;
}

bool Fields::has(const std::string& name) const { return find(name) != nullptr; }

void Fields::add(const std::string& name, const std::string& message) {
  if (m_first.empty()) m_first = message;
  // Indexing a new name creates a null, which push_back turns into an array, so one field can hold
  // several messages.
  m_errors[name].push_back(message);
}

std::string Fields::text(const std::string& name) {
  const auto* value = find(name);
  if (!value || (value->is_string() && value->get_ref<const std::string&>().empty())) {
    add(name, "The " + label(name) + " field is required.");
    return {};
  }
  if (!value->is_string()) {
    add(name, "The " + label(name) + " field must be text.");
    return {};
  }
  return value->get<std::string>();
}

// Unlike text(), lets an empty string through as a value.
std::optional<std::string> Fields::optional_text(const std::string& name) {
  const auto* value = find(name);
  if (!value) return std::nullopt;
  if (!value->is_string()) {
    add(name, "The " + label(name) + " field must be text.");
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::optional<std::string> Fields::optional_name(const std::string& name) {
  auto text = optional_text(name);
  if (!text) return std::nullopt;
  return one_line(*text);
}

std::int64_t Fields::id(const std::string& name) {
  const auto* value = find(name);
  if (!value) {
    add(name, "The " + label(name) + " field is required.");
    return 0;
  }
  // The library counts unsigned values as integers too, so one above INT64_MAX fails here and
  // reaches the second test. There it converts to a negative number and is refused:
  // 9223372036854775808 becomes -9223372036854775808. A fraction such as 3.0 passes neither test.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
    auto v = value->get<std::int64_t>();
    if (v > 0) return v;
  } else if (value->is_number_integer() && value->get<std::int64_t>() > 0) {
    return value->get<std::int64_t>();
  }
  add(name, "The " + label(name) + " field must be a positive integer.");
  return 0;
}

std::optional<std::int64_t> Fields::optional_id(const std::string& name, Zero zero) {
  const auto* given = find(name);
  if (!given) return std::nullopt;
  // Must run before id(), which would record an error for 0.
  if (zero == Zero::MeansNone && given->is_number_integer() && given->get<std::int64_t>() == 0) return std::nullopt;
  auto value = id(name);
  // id() returns 0 after recording an error, so nullopt here can also mean a refused value; ok()
  // tells the two apart.
  return value > 0 ? std::optional(value) : std::nullopt;
}

std::int64_t Fields::index(const std::string& name) {
  const auto* value = find(name);
  if (!value) {
    add(name, "The " + label(name) + " field is required.");
    return 0;
  }
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return value->get<std::int64_t>();
  }
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return value->get<std::int64_t>();
  add(name, "The " + label(name) + " field must be a whole number from 0.");
  return 0;
}

bool Fields::flag(const std::string& name) {
  const auto* value = find(name);
  if (!value) return false;
  if (!value->is_boolean()) {
    add(name, "The " + label(name) + " field must be true or false.");
    return false;
  }
  return value->get<bool>();
}

Failure Fields::failure() const {
  // The first message recorded becomes the summary sentence, while `errors` carries them all by
  // field.
  Failure failure = fail(ApiError::Validation, m_first);
  failure.errors = m_errors;
  return failure;
}

bool is_email_shape(std::string_view text) {
  if (text.size() > 254) return false;
  auto at = text.find('@');
  // `at` is also the length of the local part, hence the limit of 64. The search finds the first
  // "@"; a second one lands in the domain, where is_label() refuses it.
  if (at == std::string_view::npos || at == 0 || at > 64) return false;
  auto local = text.substr(0, at);
  auto domain = text.substr(at + 1);
  bool local_ok = dot_separated(local, [](std::string_view run) {
    if (run.empty()) return false;
    for (const char c : run) {
      if (!is_local_char(c)) return false;
    }
    return true;
  });
  return local_ok && dot_separated(domain, is_label);
}

bool is_strong_password(std::string_view text) {
  bool letter = false;
  bool digit = false;
  for (const char c : text) {
    letter = letter || is_ascii_alpha(c);
    digit = digit || is_ascii_digit(c);
  }
  // Length is counted in code points, but only ASCII letters and digits meet the other two
  // conditions.
  return character_count(text) >= 8 && letter && digit;
}

std::string trimmed(std::string_view text) { return std::string(trim_ascii_space(text)); }

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte "é" counts
    // once.
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace velmora::backend
