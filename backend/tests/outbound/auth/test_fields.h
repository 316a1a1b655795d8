// Fields for the signer tests: a scheme's settings read through the real substitution, with
// no variables unless a test gives some, at the fixed moment of fixed_values(), so that a
// {{$timestamp}} reads the same in every call whenever the test runs.
#pragma once

#include <nlohmann/json.hpp>

#include "outbound/auth/authorize.h"
#include "sending/references.h"
#include "sending/substitution.h"

namespace velmora::backend::auth {

// One send's fixed moment and random values: 2015-08-30T12:36:00.123Z.
inline SigningValues fixed_values() {
  return {1440938160123, "0123456789abcdef0123456789abcdef", "3f1b1c7e-0d4a-4b8e-9c2f-5a6b7c8d9e0f"};
}

class TestFields final : public Fields {
 public:
  // `sources` by pointer, so that a braced settings list can never be read as two arguments.
  explicit TestFields(nlohmann::json settings, const sending::Sources* sources = nullptr)
      : m_settings(std::move(settings)),
        m_sources(sources ? *sources : sending::Sources{}),
        m_sub(m_sources, m_values) {
    m_values = sending::SendValues::at(fixed_values().now_ms);
  }

  std::string text(std::string_view field, std::string_view fallback) override {
    auto it = m_settings.find(std::string(field));
    const bool given = it != m_settings.end() && it->is_string();
    return m_sub.fill(given ? it->get<std::string>() : std::string(fallback), sending::Section::Auth).text;
  }
  bool flag(std::string_view field, bool fallback) override {
    auto it = m_settings.find(std::string(field));
    return it != m_settings.end() && it->is_boolean() ? it->get<bool>() : fallback;
  }
  std::string fill(std::string_view raw, const Placeholders& placeholders) override {
    return m_sub.fill(raw, sending::Section::Auth, &placeholders, true).text;
  }
  std::vector<std::string> names_in(std::string_view raw) override {
    std::vector<std::string> names;
    for (const auto& r : sending::find_references(raw)) names.emplace_back(r.name);
    return names;
  }
  const nlohmann::json& settings() const override { return m_settings; }
  std::vector<std::string> unresolved() const { return m_sub.unresolved(); }

 private:
  nlohmann::json m_settings;
  sending::Sources m_sources;
  sending::SendValues m_values;
  sending::Substituter m_sub;
};

}  // namespace velmora::backend::auth
