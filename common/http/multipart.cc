/*
 * Writes form fields and files into one multipart body: each part follows a line with the random
 * boundary, and a last boundary line with two more hyphens closes the body. A part with
 * data_base64 is decoded and written as a file, any other as a plain field. The same boundary must
 * reach the request's Content-Type header, which content_type() builds from it.
 */
#include "http/multipart.h"

#include <cstdio>
#include <random>

#include "base/ascii.h"
#include "base/base64.h"
#include "http/request_head.h"

namespace velmora {
namespace {

std::string random_boundary() {
  std::random_device rd;
  std::uniform_int_distribution<unsigned long long> dist;
  char buf[80];
  // Four numbers of 16 hex digits and three hyphens make 67 characters, within the 70 that a
  // boundary may have.
  std::snprintf(buf, sizeof buf, "%016llx-%016llx-%016llx-%016llx", dist(rd), dist(rd), dist(rd), dist(rd));
  return buf;
}

std::size_t skip_ows(std::string_view s, std::size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

std::size_t skip_token(std::string_view s, std::size_t i) {
  while (i < s.size() && is_token_char(s[i])) ++i;
  return i;
}

}  // namespace

std::string MultipartBody::content_type() const { return "multipart/form-data; boundary=" + boundary; }

// Walks the text with one index, a parameter per round. In "text/plain; charset=utf-8" the type
// ends at 4, the subtype at 10, and the value at the end of the text, where the next round returns
// true. "text/plain;" fails, since a semicolon must be followed by a name.
bool is_media_type(std::string_view s) {
  std::size_t i = skip_token(s, 0);
  if (i == 0 || i >= s.size() || s[i] != '/') return false;
  std::size_t j = skip_token(s, i + 1);
  if (j == i + 1) return false;
  for (;;) {
    j = skip_ows(s, j);
    if (j == s.size()) return true;
    if (s[j] != ';') return false;
    j = skip_ows(s, j + 1);
    std::size_t name_end = skip_token(s, j);
    if (name_end == j || name_end >= s.size() || s[name_end] != '=') return false;
    j = name_end + 1;
    if (j < s.size() && s[j] == '"') {
      ++j;
      while (j < s.size() && s[j] != '"') {
        if (s[j] == '\\') ++j;
        ++j;
      }
      // An unclosed quote leaves j at the end and a final backslash one past it; both fail here
      // before j is used as an index again.
      if (j >= s.size()) return false;
      ++j;
    } else {
      std::size_t value_end = skip_token(s, j);
      if (value_end == j) return false;
      j = value_end;
    }
  }
}

std::string escape_disposition_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

Result<MultipartBody> encode_multipart(const std::vector<Part>& parts) {
  MultipartBody body;
  body.boundary = random_boundary();
  for (const Part& part : parts) {
    body.bytes += "--" + body.boundary + "\r\n";
    body.bytes += "Content-Disposition: form-data; name=\"" + escape_disposition_name(part.key) + "\"";
    // Without data the part is a field: its file name and content type are ignored, and a missing
    // value is sent empty.
    if (!part.data_base64) {
      body.bytes += "\r\n\r\n";
      body.bytes += part.value.value_or("");
      body.bytes += "\r\n";
      continue;
    }
    auto data = base64::decode(*part.data_base64);
    if (!data) return Error{"The file for \"" + part.key + "\" could not be read."};
    if (part.content_type && !is_media_type(*part.content_type)) {
      return Error{"\"" + *part.content_type + "\" is not a valid content type."};
    }
    body.bytes += "; filename=\"" + escape_disposition_name(part.file_name.value_or("file")) + "\"";
    if (part.content_type) body.bytes += "\r\nContent-Type: " + *part.content_type;
    body.bytes += "\r\n\r\n";
    body.bytes += *data;
    body.bytes += "\r\n";
  }
  // With no parts, this closing line is the whole body.
  body.bytes += "--" + body.boundary + "--\r\n";
  return body;
}

}  // namespace velmora
