// The request records' reading rules, written once for every source.
//
// A source (the one-pass text reader of json_text_reader.h, or a TreeSource) offers
// read_struct, read_seq, next_key, next_element, read_string, read_optional_string,
// read_u64, read_body and skip_value. The readers below visit members in the order the
// source gives them, refuse a field met twice, skip unknown members, and report the
// first missing required field in field order. A record written as an array holds its
// field values in field order. Refusals are thrown as json::ReadError and caught by the
// public readers in record_json.cc.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/json_error.h"
#include "http/json_tree_source.h"
#include "http/records.h"

namespace velmora::json {

// In the array form both values are required, and the error carries how many were read before the
// end. In the object form the members may come in any order, so presence is checked after the last
// one.
template <class S>
Pair read_pair(S& s) {
  return s.read_struct("struct Pair", [&](Shape shape) {
    Pair pair;
    if (shape == Shape::Seq) {
      if (!s.next_element()) throw invalid_length(0, "struct Pair with 2 elements");
      pair.key = s.read_string();
      if (!s.next_element()) throw invalid_length(1, "struct Pair with 2 elements");
      pair.value = s.read_string();
      return pair;
    }
    // Flags and not the strings record what was met, because an empty key or value is accepted.
    bool key = false, value = false;
    while (auto name = s.next_key()) {
      if (*name == "key") {
        if (key) throw duplicate_field("key");
        pair.key = s.read_string();
        key = true;
      } else if (*name == "value") {
        if (value) throw duplicate_field("value");
        pair.value = s.read_string();
        value = true;
      } else {
        // The unwanted value still has to be consumed, or the source would not stand at the next
        // key.
        s.skip_value();
      }
    }
    if (!key) throw missing_field("key");
    if (!value) throw missing_field("value");
    return pair;
  });
}

// The pairs keep the order of the source, and pairs with equal keys stay separate: the duplicate
// check applies to the fields inside one pair, not to the list.
template <class S>
std::vector<Pair> read_pairs(S& s) {
  std::vector<Pair> pairs;
  s.read_seq([&] { pairs.push_back(read_pair(s)); });
  return pairs;
}

// Only the key is required. kOptions, options and seen share one index, so entry i must mean the
// same field in all three; that order is also the order of the values in the array form, and
// changing it changes what arrays mean.
template <class S>
Part read_part(S& s) {
  static constexpr std::string_view kOptions[] = {"value", "file_name", "data_base64", "content_type"};
  return s.read_struct("struct Part", [&](Shape shape) {
    Part part;
    std::optional<std::string>* options[] = {&part.value, &part.file_name, &part.data_base64, &part.content_type};
    if (shape == Shape::Seq) {
      if (!s.next_element()) throw invalid_length(0, "struct Part with 5 elements");
      part.key = s.read_string();
      for (auto* option : options) {
        // An array may end anywhere after the key: one with two values sets key and value and
        // leaves the other three options empty.
        if (!s.next_element()) break;
        *option = s.read_optional_string();
      }
      return part;
    }
    bool key = false;
    bool seen[4] = {false, false, false, false};
    while (auto name = s.next_key()) {
      if (*name == "key") {
        if (key) throw duplicate_field("key");
        part.key = s.read_string();
        key = true;
        continue;
      }
      bool known = false;
      for (int i = 0; i < 4; ++i) {
        if (*name != kOptions[i]) continue;
        // A field that was read can still leave its option empty, so seen, not the option, tells a
        // repeat.
        if (seen[i]) throw duplicate_field(kOptions[i]);
        *options[i] = s.read_optional_string();
        seen[i] = known = true;
        break;
      }
      if (!known) s.skip_value();
    }
    if (!key) throw missing_field("key");
    return part;
  });
}

// One struct variant of Body with its single field: `read` reads the field's value.
template <class S, class Read>
auto read_variant(S& s, std::string_view expecting, std::string_view field, Read&& read) {
  // Built before the lambda because only the array form uses it, for instance "struct variant
  // Body::Text with 1 element".
  std::string length_text = std::string(expecting) + " with 1 element";
  return s.read_struct(expecting, [&](Shape shape) {
    if (shape == Shape::Seq) {
      if (!s.next_element()) throw invalid_length(0, length_text);
      return read();
    }
    // The optional doubles as the "already met" flag: an empty string or an empty list still
    // counts as a value, so a second one is refused and the field is not reported missing.
    std::optional<decltype(read())> value;
    while (auto name = s.next_key()) {
      if (*name == field) {
        if (value) throw duplicate_field(field);
        value.emplace(read());
      } else {
        s.skip_value();
      }
    }
    if (!value) throw missing_field(field);
    return std::move(*value);
  });
}

// The caller has already settled the tag; each case reads only the content that belongs to it. The
// variants with a field pass read_variant a closure for that field's value, so the shape,
// duplicate and missing-field rules are kept in one place.
template <class S>
Body read_body_variant(BodyTag tag, S& s) {
  switch (tag) {
    case BodyTag::None:
      return s.read_struct("unit variant Body::None", [&](Shape shape) {
        // None has no fields to fill, so the members of an object are skipped and not refused.
        if (shape == Shape::Map) {
          while (s.next_key()) s.skip_value();
        }
        return Body(BodyNone{});
      });
    case BodyTag::Text:
      return Body(BodyText{read_variant(s, "struct variant Body::Text", "content", [&] { return s.read_string(); })});
    case BodyTag::Form:
      return Body(BodyForm{read_variant(s, "struct variant Body::Form", "fields", [&] { return read_pairs(s); })});
    case BodyTag::Multipart:
      return Body(BodyMultipart{read_variant(s, "struct variant Body::Multipart", "parts", [&] {
        std::vector<Part> parts;
        s.read_seq([&] { parts.push_back(read_part(s)); });
        return parts;
      })});
    case BodyTag::Binary:
      return Body(
          BodyBinary{read_variant(s, "struct variant Body::Binary", "data_base64", [&] { return s.read_string(); })});
  }
  return Body(BodyNone{});
}

// Method, URL and body are required in both shapes. Headers, timeout_ms and max_redirects may be
// left out and then keep the values that a new HttpRequest starts with.
template <class S>
HttpRequest read_request(S& s) {
  static constexpr std::string_view kLength = "struct HttpRequest with 6 elements";
  return s.read_struct("struct HttpRequest", [&](Shape shape) {
    HttpRequest request;
    if (shape == Shape::Seq) {
      // The length message names how many elements were read.
      if (!s.next_element()) throw invalid_length(0, kLength);
      request.method = s.read_string();
      if (!s.next_element()) throw invalid_length(1, kLength);
      request.url = s.read_string();
      std::size_t count = 2;
      // Missing headers are no error by themselves, but the body after them is required. An array
      // that ends after the URL fails with count 2, one that ends after the headers with count 3.
      // In the first case next_element is asked again after it has reported the end, so a source
      // must keep answering no; the two optional numbers below rely on the same.
      if (s.next_element()) {
        request.headers = read_pairs(s);
        count = 3;
      }
      if (!s.next_element()) throw invalid_length(count, kLength);
      request.body = s.read_body();
      if (s.next_element()) request.timeout_ms = s.read_u64("u64");
      if (s.next_element()) request.max_redirects = s.read_u64("usize");
      return request;
    }
    bool method = false, url = false, headers = false, body = false, timeout = false, redirects = false;
    // Called before the value is read, so a repeated field is refused without reading its second
    // value.
    auto once = [](bool& seen, std::string_view name) {
      if (seen) throw duplicate_field(name);
      seen = true;
    };
    while (auto name = s.next_key()) {
      if (*name == "method") {
        once(method, "method");
        request.method = s.read_string();
      } else if (*name == "url") {
        once(url, "url");
        request.url = s.read_string();
      } else if (*name == "headers") {
        once(headers, "headers");
        request.headers = read_pairs(s);
      } else if (*name == "body") {
        once(body, "body");
        request.body = s.read_body();
      } else if (*name == "timeout_ms") {
        once(timeout, "timeout_ms");
        request.timeout_ms = s.read_u64("u64");
      } else if (*name == "max_redirects") {
        once(redirects, "max_redirects");
        request.max_redirects = s.read_u64("usize");
      } else {
        s.skip_value();
      }
    }
    if (!method) throw missing_field("method");
    if (!url) throw missing_field("url");
    if (!body) throw missing_field("body");
    return request;
  });
}

}  // namespace velmora::json
