// The request records' reading rules, written once for every source.
//
// A source (the one-pass text reader of json_text_reader.h, or a TreeSource) offers
// read_struct, read_seq, next_key, next_element, read_string, read_optional_string,
// read_u64, read_body and skip_value. The readers below visit members in the order the
// source gives them, refuse a field met twice, skip unknown members, and report the
// first missing required field in field order. A record written as an array holds its
// field values in field order. Every read fills the value it is given in place (a list's
// element as the list grows), so that nothing is moved through a Result on its way into
// the record. Every step returns a Result; the first refusal met ends the reading and is
// handed up as it is to the public readers in record_json.cc.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "http/records.h"
#include "records/json_error.h"
#include "records/json_tree_source.h"
#include "records/read_try.h"

namespace velmora::json {

// Both fields are required in either form. The pair is filled in place, so a refusal after the key
// leaves a pair with only its key set in the caller's list.
template <class S>
Result<void, ReadError> read_pair(S& s, Pair& pair) {
  return s.read_struct("struct Pair", [&](Shape shape) -> Result<void, ReadError> {
    // The number passed to invalid_length is how many elements were read before the array ran out:
    // ["Accept"] fills the key, finds no second element and reports 1, while [] reports 0.
    if (shape == Shape::Seq) {
      bool more = false;
      VELMORA_TRY_ASSIGN(more, s.next_element());
      if (!more) return invalid_length(0, "struct Pair with 2 elements");
      VELMORA_TRY(s.read_string(pair.key));
      VELMORA_TRY_ASSIGN(more, s.next_element());
      if (!more) return invalid_length(1, "struct Pair with 2 elements");
      return s.read_string(pair.value);
    }
    bool key = false, value = false;
    // The view belongs to the source. The loop compares it before reading the value and does not
    // look at it afterwards, so a source may reuse the storage behind it. Keep to that order when
    // adding a field.
    std::optional<std::string_view> name;
    for (;;) {
      VELMORA_TRY_ASSIGN(name, s.next_key());
      if (!name) break;
      if (*name == "key") {
        // The check comes before the read, so a repeated field is refused before its value can
        // overwrite the first one.
        if (key) return duplicate_field("key");
        VELMORA_TRY(s.read_string(pair.key));
        key = true;
      } else if (*name == "value") {
        if (value) return duplicate_field("value");
        VELMORA_TRY(s.read_string(pair.value));
        value = true;
      } else {
        // The value of an unknown member must still be consumed, or the next next_key call would
        // start in the middle of it.
        VELMORA_TRY(s.skip_value());
      }
    }
    // The fixed order of these checks decides the message: an empty object reports "key", although
    // "value" is missing too.
    if (!key) return missing_field("key");
    if (!value) return missing_field("value");
    return {};
  });
}

// Clearing first makes the document's list replace whatever the vector held. Each element is
// appended empty and then read through the reference emplace_back returns. That reference is good
// only until the vector grows again, and read_pair is done with it by then.
template <class S>
Result<void, ReadError> read_pairs(S& s, std::vector<Pair>& pairs) {
  pairs.clear();
  return s.read_seq([&] { return read_pair(s, pairs.emplace_back()); });
}

// Only the key is required. The four optional fields share one loop in each form, driven by two
// parallel tables.
template <class S>
Result<void, ReadError> read_part(S& s, Part& part) {
  // The order here must match that of the options array below, because one index links a name, its
  // target and its seen flag. The options array also sets the element order of the array form, so
  // reordering it changes which documents are accepted.
  static constexpr std::string_view kOptions[] = {"value", "file_name", "data_base64", "content_type"};
  return s.read_struct("struct Part", [&](Shape shape) -> Result<void, ReadError> {
    std::optional<std::string>* options[] = {&part.value, &part.file_name, &part.data_base64, &part.content_type};
    if (shape == Shape::Seq) {
      bool more = false;
      VELMORA_TRY_ASSIGN(more, s.next_element());
      if (!more) return invalid_length(0, "struct Part with 5 elements");
      VELMORA_TRY(s.read_string(part.key));
      // An array may stop anywhere after the key: ["f", "v"] sets key and value and leaves the
      // other three optionals as they were, which is empty for a part just appended by read_parts.
      // Only an empty array gets the length message.
      for (auto* option : options) {
        VELMORA_TRY_ASSIGN(more, s.next_element());
        if (!more) break;
        VELMORA_TRY(s.read_optional_string(*option));
      }
      return {};
    }
    bool key = false;
    bool seen[4] = {false, false, false, false};
    std::optional<std::string_view> name;
    for (;;) {
      VELMORA_TRY_ASSIGN(name, s.next_key());
      if (!name) break;
      if (*name == "key") {
        if (key) return duplicate_field("key");
        VELMORA_TRY(s.read_string(part.key));
        key = true;
        continue;
      }
      bool known = false;
      // The name "data_base64" matches at i = 2, is read into part.data_base64 and sets seen[2]. A
      // name that matches none of the four leaves known false, and its value is skipped below.
      for (int i = 0; i < 4; ++i) {
        if (*name != kOptions[i]) continue;
        // A flag is tested rather than the optional itself, so a field whose first value left the
        // optional empty still counts as met.
        if (seen[i]) return duplicate_field(kOptions[i]);
        VELMORA_TRY(s.read_optional_string(*options[i]));
        seen[i] = known = true;
        break;
      }
      if (!known) VELMORA_TRY(s.skip_value());
    }
    if (!key) return missing_field("key");
    return {};
  });
}

// Works as read_pairs does: old parts are dropped, and each new one is filled where it lies in the
// vector.
template <class S>
Result<void, ReadError> read_parts(S& s, std::vector<Part>& parts) {
  parts.clear();
  return s.read_seq([&] { return read_part(s, parts.emplace_back()); });
}

// One struct variant of Body with its single field: `read` reads the field's value.
template <class S, class Read>
Result<void, ReadError> read_variant(S& s, std::string_view expecting, std::string_view field, Read&& read) {
  // Built before read_struct is called, so the text outlives the lambda that refers to it. For
  // Body::Text it reads "struct variant Body::Text with 1 element".
  std::string length_text = std::string(expecting) + " with 1 element";
  return s.read_struct(expecting, [&](Shape shape) -> Result<void, ReadError> {
    if (shape == Shape::Seq) {
      bool more = false;
      VELMORA_TRY_ASSIGN(more, s.next_element());
      if (!more) return invalid_length(0, length_text);
      // `read` runs at most once per variant, here or at the first member named `field`, so it may
      // append to or fill its target without resetting it.
      return read();
    }
    bool seen = false;
    std::optional<std::string_view> name;
    for (;;) {
      VELMORA_TRY_ASSIGN(name, s.next_key());
      if (!name) break;
      if (*name == field) {
        if (seen) return duplicate_field(field);
        seen = true;
        VELMORA_TRY(read());
      } else {
        VELMORA_TRY(s.skip_value());
      }
    }
    if (!seen) return missing_field(field);
    return {};
  });
}

// The tag must already be known. Each case first switches the variant to its alternative and then
// reads into the reference emplace returns, so body must not be assigned again while that read is
// running. After a refusal body keeps the new alternative, perhaps partly filled.
template <class S>
Result<void, ReadError> read_body_variant(BodyTag tag, S& s, Body& body) {
  switch (tag) {
    case BodyTag::None:
      body = BodyNone{};
      // This variant has no field to fill, but its members must still be consumed one by one. For
      // the array form no element is asked for.
      return s.read_struct("unit variant Body::None", [&](Shape shape) -> Result<void, ReadError> {
        if (shape == Shape::Map) {
          std::optional<std::string_view> name;
          for (;;) {
            VELMORA_TRY_ASSIGN(name, s.next_key());
            if (!name) break;
            VELMORA_TRY(s.skip_value());
          }
        }
        return {};
      });
    case BodyTag::Text: {
      BodyText& text = body.emplace<BodyText>();
      return read_variant(s, "struct variant Body::Text", "content", [&] { return s.read_string(text.content); });
    }
    case BodyTag::Form: {
      BodyForm& form = body.emplace<BodyForm>();
      return read_variant(s, "struct variant Body::Form", "fields", [&] { return read_pairs(s, form.fields); });
    }
    case BodyTag::Multipart: {
      BodyMultipart& multipart = body.emplace<BodyMultipart>();
      return read_variant(s, "struct variant Body::Multipart", "parts", [&] { return read_parts(s, multipart.parts); });
    }
    case BodyTag::Binary: {
      BodyBinary& binary = body.emplace<BodyBinary>();
      return read_variant(s, "struct variant Body::Binary", "data_base64",
                          [&] { return s.read_string(binary.data_base64); });
    }
  }
  // Reached only for a tag that none of the cases handles; the body becomes empty and nothing is
  // read from the source.
  body = BodyNone{};
  return {};
}

// method, url and body are required. headers, timeout_ms and max_redirects are written only when
// present, so otherwise they keep the values the caller's request came with.
template <class S>
Result<void, ReadError> read_request(S& s, HttpRequest& request) {
  static constexpr std::string_view kLength = "struct HttpRequest with 6 elements";
  return s.read_struct("struct HttpRequest", [&](Shape shape) -> Result<void, ReadError> {
    if (shape == Shape::Seq) {
      // The length message names how many elements were read.
      bool more = false;
      VELMORA_TRY_ASSIGN(more, s.next_element());
      if (!more) return invalid_length(0, kLength);
      VELMORA_TRY(s.read_string(request.method));
      VELMORA_TRY_ASSIGN(more, s.next_element());
      if (!more) return invalid_length(1, kLength);
      VELMORA_TRY(s.read_string(request.url));
      // Headers may be missing only by the array ending, so the count for the body's message
      // varies: ["GET", "u"] reports 2, and ["GET", "u", []] reports 3.
      std::size_t count = 2;
      VELMORA_TRY_ASSIGN(more, s.next_element());
      if (more) {
        VELMORA_TRY(read_pairs(s, request.headers));
        count = 3;
      }
      // This asks again even if the previous call found the end, as the two optional reads below
      // also do. A source must therefore go on answering false once its array is exhausted.
      VELMORA_TRY_ASSIGN(more, s.next_element());
      if (!more) return invalid_length(count, kLength);
      VELMORA_TRY(s.read_body(request.body));
      VELMORA_TRY_ASSIGN(more, s.next_element());
      if (more) VELMORA_TRY(s.read_u64(request.timeout_ms, "u64"));
      VELMORA_TRY_ASSIGN(more, s.next_element());
      if (more) VELMORA_TRY(s.read_u64(request.max_redirects, "usize"));
      return {};
    }
    bool method = false, url = false, headers = false, body = false, timeout = false, redirects = false;
    // Marks a field as met and refuses the second meeting. It has to run before the field's read,
    // since read_pairs would otherwise clear the headers already taken.
    auto once = [](bool& seen, std::string_view name) -> Result<void, ReadError> {
      if (seen) return duplicate_field(name);
      seen = true;
      return {};
    };
    std::optional<std::string_view> name;
    for (;;) {
      VELMORA_TRY_ASSIGN(name, s.next_key());
      if (!name) break;
      if (*name == "method") {
        VELMORA_TRY(once(method, "method"));
        VELMORA_TRY(s.read_string(request.method));
      } else if (*name == "url") {
        VELMORA_TRY(once(url, "url"));
        VELMORA_TRY(s.read_string(request.url));
      } else if (*name == "headers") {
        VELMORA_TRY(once(headers, "headers"));
        VELMORA_TRY(read_pairs(s, request.headers));
      } else if (*name == "body") {
        VELMORA_TRY(once(body, "body"));
        VELMORA_TRY(s.read_body(request.body));
      } else if (*name == "timeout_ms") {
        VELMORA_TRY(once(timeout, "timeout_ms"));
        VELMORA_TRY(s.read_u64(request.timeout_ms, "u64"));
      } else if (*name == "max_redirects") {
        VELMORA_TRY(once(redirects, "max_redirects"));
        VELMORA_TRY(s.read_u64(request.max_redirects, "usize"));
      } else {
        VELMORA_TRY(s.skip_value());
      }
    }
    // Only the required fields are checked, in field order: an object holding just "url" reports
    // "method", not "body".
    if (!method) return missing_field("method");
    if (!url) return missing_field("url");
    if (!body) return missing_field("body");
    return {};
  });
}

}  // namespace velmora::json
