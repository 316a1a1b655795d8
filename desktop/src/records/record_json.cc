/*
 * Turns request JSON into an HttpRequest and an HttpResponse into JSON, each in two forms: raw
 * text and a parsed nlohmann value. Both readers run the same json::read_request over a different
 * source, so the record rules are shared and the first refusal is returned as the error. The two
 * writers emit the same fields separately, so a field added to one must be added to the other. No
 * state is kept between calls.
 */
#include "records/record_json.h"

#include <limits>

#include "records/json_error.h"
#include "records/json_text_reader.h"
#include "records/json_tree_source.h"
#include "records/request_reading.h"

namespace velmora {
namespace {

void write_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s, start, i - start);
    start = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(s, start, s.size() - start);
  out += '"';
}

void write_optional_string(std::string& out, const std::optional<std::string>& s) {
  if (s) {
    write_json_string(out, *s);
  } else {
    out += "null";
  }
}

// std::to_string has no standard overload for this 128-bit type. Digits come out lowest first, so
// 120 gathers as 021 and is reversed; zero needs its own return because the loop would leave an
// empty string.
std::string decimal(unsigned __int128 v) {
  if (v == 0) return "0";
  std::string digits;
  while (v > 0) {
    digits += static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  }
  return std::string(digits.rbegin(), digits.rend());
}

nlohmann::json optional_value(const std::optional<std::string>& s) {
  return s ? nlohmann::json(*s) : nlohmann::json(nullptr);
}

}  // namespace

Result<HttpRequest> read_http_request(std::string_view text) {
  json::TextSource source(text);
  HttpRequest request;
  if (auto read = json::read_request(source, request); !read.ok()) return read.error();
  // read_request ends with the record, so text left after it is refused only here.
  if (auto end = source.finish(); !end.ok()) return end.error();
  return request;
}

Result<HttpRequest> http_request_from_value(const nlohmann::json& value) {
  json::TreeSource<json::ValueNodes> source(value, json::Flavor::Ipc);
  HttpRequest request;
  if (auto read = json::read_request(source, request); !read.ok()) return read.error();
  return request;
}

std::string write_http_response(const HttpResponse& r) {
  std::string out;
  // Only a starting size: escapes and headers may still grow the string.
  out.reserve(256 + (r.body ? r.body->size() : 0) + (r.body_base64 ? r.body_base64->size() : 0));
  out += "{\"status\":";
  out += std::to_string(r.status);
  out += ",\"status_text\":";
  write_json_string(out, r.status_text);
  out += ",\"headers\":[";
  for (std::size_t i = 0; i < r.headers.size(); ++i) {
    if (i) out += ',';
    out += "{\"key\":";
    write_json_string(out, r.headers[i].key);
    out += ",\"value\":";
    write_json_string(out, r.headers[i].value);
    out += '}';
  }
  out += "],\"content_type\":";
  write_optional_string(out, r.content_type);
  out += ",\"is_text\":";
  out += r.is_text ? "true" : "false";
  out += ",\"body\":";
  write_optional_string(out, r.body);
  out += ",\"body_base64\":";
  write_optional_string(out, r.body_base64);
  out += ",\"size\":";
  out += std::to_string(r.size);
  out += ",\"truncated\":";
  out += r.truncated ? "true" : "false";
  out += ",\"time_ms\":";
  out += decimal(r.time_ms);
  out += ",\"final_url\":";
  write_json_string(out, r.final_url);
  out += ",\"remote_ip\":";
  write_optional_string(out, r.remote_ip);
  out += '}';
  return out;
}

nlohmann::json write_http_response_value(const HttpResponse& r) {
  // Starting from an explicit array makes a response without headers give [] and not null.
  nlohmann::json headers = nlohmann::json::array();
  for (const Pair& p : r.headers) headers.push_back({{"key", p.key}, {"value", p.value}});
  // A JSON integer here holds at most 64 bits, so a larger time_ms is capped at this value, while
  // the text writer prints every digit.
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  return {
      {"status", r.status},
      {"status_text", r.status_text},
      {"headers", std::move(headers)},
      {"content_type", optional_value(r.content_type)},
      {"is_text", r.is_text},
      {"body", optional_value(r.body)},
      {"body_base64", optional_value(r.body_base64)},
      {"size", r.size},
      {"truncated", r.truncated},
      {"time_ms", r.time_ms > kMax ? kMax : static_cast<std::uint64_t>(r.time_ms)},
      {"final_url", r.final_url},
      {"remote_ip", optional_value(r.remote_ip)},
  };
}

}  // namespace velmora
