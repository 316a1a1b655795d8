// The URL parser held against the URL Standard's own parsing vectors: web-platform-tests'
// urltestdata.json, read where it lies beside the checkout (../shared/fixtures/url), never
// copied into the tree. Every entry is parsed against its base and compared part by part;
// the parser follows all of them, so none is left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "http/url.h"
#include "support/outside_data.h"

namespace velmora::url {
namespace {

// The parts a vector names, in the vector's own form ("protocol" with its ":", "search"
// with its "?"), or "failure" when the parser refuses the input. `origin` is left out: the
// parser's origin_key is a comparison key, not the origin's serialisation.
std::string parts_of(const std::optional<Url>& u) {
  if (!u) return "failure";
  std::string pathname;
  if (u->has_opaque_path) {
    pathname = u->opaque_path;
  } else {
    for (const auto& segment : u->path) pathname += "/" + segment;
  }
  const std::string port = u->port ? std::to_string(*u->port) : "";
  const std::string hostname = u->host.value_or("");
  return "href=" + u->href() + "\nprotocol=" + u->scheme + ":" + "\nusername=" + u->username +
         "\npassword=" + u->password + "\nhost=" + hostname + (port.empty() ? "" : ":" + port) +
         "\nhostname=" + hostname + "\nport=" + port + "\npathname=" + pathname +
         "\nsearch=" + (u->query && !u->query->empty() ? "?" + *u->query : "") +
         "\nhash=" + (u->fragment && !u->fragment->empty() ? "#" + *u->fragment : "");
}

std::string expected_parts(const nlohmann::json& entry) {
  if (entry.value("failure", false)) return "failure";
  std::string out;
  for (const char* name :
       {"href", "protocol", "username", "password", "host", "hostname", "port", "pathname", "search", "hash"}) {
    if (!out.empty()) out += "\n";
    out += std::string(name) + "=" + entry.at(name).get<std::string>();
  }
  return out;
}

std::string parsed_parts(const nlohmann::json& entry) {
  const std::string input = entry.at("input").get<std::string>();
  if (!entry.contains("base") || entry.at("base").is_null()) return parts_of(parse(input));
  const auto base = parse(entry.at("base").get<std::string>());
  // A base that does not parse leaves nothing to resolve against.
  if (!base) return "failure";
  return parts_of(parse(input, &*base));
}

std::string base_of(const nlohmann::json& entry) {
  return entry.contains("base") && entry.at("base").is_string() ? entry.at("base").get<std::string>() : "";
}

// The value of four hex digits, or -1.
int hex4(std::string_view digits) {
  int value = 0;
  for (char c : digits) {
    const int d = hex_digit_value(c);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

// Some inputs hold lone UTF-16 surrogates. A browser hands the parser a USVString, in which
// each of them is already U+FFFD; the JSON reader here refuses them, so they become U+FFFD
// first, as the parser's UTF-8 input would have it.
std::string without_lone_surrogates(const std::string& text) {
  auto unit_at = [&](std::size_t i) {
    return i + 6 <= text.size() && text[i] == '\\' && text[i + 1] == 'u' ? hex4(std::string_view(text).substr(i + 2, 4))
                                                                         : -1;
  };
  auto high = [](int u) { return u >= 0xD800 && u <= 0xDBFF; };
  auto low = [](int u) { return u >= 0xDC00 && u <= 0xDFFF; };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const int unit = unit_at(i);
    if (high(unit) && low(unit_at(i + 6))) {
      out.append(text, i, 12);
      i += 11;
    } else if (high(unit) || low(unit)) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out.append(text, i, 2);  // any other escape, an escaped backslash too, stays whole
      ++i;
    }
  }
  return out;
}

const std::filesystem::path kVectorsFile = velmora::testing::kUrlVectors.path() / "urltestdata.json";

nlohmann::json vectors() {
  std::ifstream in(kVectorsFile);
  if (!in) return nullptr;
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  return nlohmann::json::parse(without_lone_surrogates(text));
}

TEST(UrlStandardVectors, EveryVectorParsesAsTheStandardSays) {
  VELMORA_SKIP_WITHOUT(velmora::testing::kUrlVectors);
  const nlohmann::json data = vectors();
  ASSERT_TRUE(data.is_array()) << "cannot read " << kVectorsFile;
  std::size_t checked = 0;
  for (const auto& entry : data) {
    if (!entry.is_object()) continue;  // strings between entries are comments
    SCOPED_TRACE("input \"" + entry.at("input").get<std::string>() + "\" base \"" + base_of(entry) + "\"");
    EXPECT_EQ(parsed_parts(entry), expected_parts(entry));
    ++checked;
  }
  EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace velmora::url
