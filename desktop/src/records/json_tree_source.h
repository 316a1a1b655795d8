// Reading the request records from a JSON tree: the parsed value of the IPC road, and the
// buffered members of a `Body` on both roads.
//
// A TreeSource walks one tree in the order its containers hold their members (name order
// for the IPC road's sorted objects, document order for a buffered body) and hands the
// record readers of request_reading.h one value at a time. Messages carry no position; on
// the text road the enclosing record adds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "http/records.h"
#include "records/json_error.h"
#include "records/read_try.h"

namespace velmora::json {

enum class Shape { Map, Seq };

// The five `mode` values, in the order the messages list them.
enum class BodyTag { None, Text, Form, Multipart, Binary };
inline std::optional<BodyTag> body_tag_from(std::string_view tag) {
  if (tag == "none") return BodyTag::None;
  if (tag == "text") return BodyTag::Text;
  if (tag == "form") return BodyTag::Form;
  if (tag == "multipart") return BodyTag::Multipart;
  if (tag == "binary") return BodyTag::Binary;
  return std::nullopt;
}

struct ContentMember;

// A buffered JSON value that keeps every member of an object, repeated names included, in
// document order.
struct Content {
  Found::Kind kind = Found::Kind::Null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
  std::string string;
  std::vector<Content> items;
  // A struct of its own, not a std::pair: a vector may hold a type not yet complete, a pair
  // may not.
  std::vector<ContentMember> members;
};

struct ContentMember {
  std::string name;
  Content value;
};

// How leftover elements of a record written as an array are refused.
enum class Flavor {
  Ipc,       // "invalid length <n>, expected fewer elements in array"
  Buffered,  // "invalid length <n>, expected <k> elements in sequence"
};

// Node access for buffered content; strings are moved out, the buffer is used once.
struct ContentNodes {
  using Node = Content;
  static Found found(const Node& n) {
    switch (n.kind) {
      case Found::Kind::Null:
        return Found::null();
      case Found::Kind::Bool:
        return Found::of_bool(n.boolean);
      case Found::Kind::Unsigned:
        return Found::of_unsigned(n.unsigned_value);
      case Found::Kind::Signed:
        return Found::of_signed(n.signed_value);
      case Found::Kind::Float:
        return Found::of_float(n.float_value);
      case Found::Kind::String:
        return Found::of_string(n.string);
      case Found::Kind::Seq:
        return Found::seq();
      case Found::Kind::Map:
        return Found::map();
    }
    return Found::null();
  }
  static std::string take_string(Node& n) { return std::move(n.string); }
  template <class F>
  static void each_member(Node& n, F&& f) {
    for (auto& [k, v] : n.members) f(std::string_view(k), &v);
  }
  template <class F>
  static void each_item(Node& n, F&& f) {
    for (auto& v : n.items) f(&v);
  }
};

// Node access for the IPC road's parsed value.
struct ValueNodes {
  using Node = const nlohmann::json;
  static Found found(Node& n) {
    using T = nlohmann::json::value_t;
    switch (n.type()) {
      case T::null:
      case T::discarded:
        return Found::null();
      case T::boolean:
        return Found::of_bool(n.get<bool>());
      case T::number_unsigned:
        return Found::of_unsigned(n.get<std::uint64_t>());
      case T::number_integer: {
        auto v = n.get<std::int64_t>();
        return v >= 0 ? Found::of_unsigned(static_cast<std::uint64_t>(v)) : Found::of_signed(v);
      }
      case T::number_float:
        return Found::of_float(n.get<double>());
      case T::string:
        return Found::of_string(n.get_ref<const std::string&>());
      case T::array:
      case T::binary:
        return Found::seq();
      case T::object:
        return Found::map();
    }
    return Found::null();
  }
  static std::string take_string(Node& n) { return n.get<std::string>(); }
  template <class F>
  static void each_member(Node& n, F&& f) {
    for (auto it = n.begin(); it != n.end(); ++it) f(std::string_view(it.key()), &*it);
  }
  template <class F>
  static void each_item(Node& n, F&& f) {
    if (!n.is_array()) return;
    for (auto& v : n) f(&v);
  }
};

template <class S>
Result<void, ReadError> read_body_variant(BodyTag tag, S& source, Body& body);

template <class Nodes>
class TreeSource {
 public:
  using Node = typename Nodes::Node;

  // One container of members or items, read in order.
  struct Frame {
    Shape shape = Shape::Map;
    std::vector<std::pair<std::string_view, Node*>> members;
    std::vector<Node*> items;
    std::size_t next = 0;
    Node* current = nullptr;
  };

  TreeSource(Node& root, Flavor flavor) : m_root(&root), m_flavor(flavor) {}
  // A source whose top value is the given container (a body without its tag).
  TreeSource(Frame view, Flavor flavor) : m_view(std::move(view)), m_flavor(flavor) {}

  template <class Visit>
  Result<void, ReadError> read_struct(std::string_view expecting, Visit&& visit) {
    Frame frame;
    if (m_frames.empty() && m_view) {
      frame = std::move(*m_view);
      m_view.reset();
    } else {
      Node& node = value();
      Found f = Nodes::found(node);
      if (f.kind == Found::Kind::Map) {
        frame = members_of(node);
      } else if (f.kind == Found::Kind::Seq) {
        frame = items_of(node);
      } else {
        return invalid_type(f, expecting);
      }
    }
    m_frames.push_back(std::move(frame));
    VELMORA_TRY(visit(m_frames.back().shape));
    Frame& done = m_frames.back();
    if (done.shape == Shape::Seq && done.next < done.items.size()) {
      if (m_flavor == Flavor::Ipc) return invalid_length(done.items.size(), "fewer elements in array");
      return invalid_length(done.items.size(), elements_in_sequence(done.next));
    }
    m_frames.pop_back();
    return {};
  }

  // A list (`headers`, `fields`, `parts`): `element` is called once per item.
  template <class Element>
  Result<void, ReadError> read_seq(Element&& element) {
    Node& node = value();
    Found f = Nodes::found(node);
    if (f.kind != Found::Kind::Seq) return invalid_type(f, "a sequence");
    m_frames.push_back(items_of(node));
    while (advance()) VELMORA_TRY(element());
    m_frames.pop_back();
    return {};
  }

  Result<std::optional<std::string_view>, ReadError> next_key() {
    Frame& f = m_frames.back();
    if (f.next >= f.members.size()) return std::optional<std::string_view>();
    f.current = f.members[f.next].second;
    return std::optional<std::string_view>(f.members[f.next++].first);
  }

  Result<bool, ReadError> next_element() { return advance(); }

  // Each read fills the value it is given.
  Result<void, ReadError> read_string(std::string& into, std::string_view expecting = "a string") {
    Node& node = value();
    Found f = Nodes::found(node);
    if (f.kind != Found::Kind::String) return invalid_type(f, expecting);
    into = Nodes::take_string(node);
    return {};
  }

  Result<void, ReadError> read_optional_string(std::optional<std::string>& into) {
    if (Nodes::found(value()).kind != Found::Kind::Null) return read_string(into.emplace());
    into.reset();
    return {};
  }

  Result<void, ReadError> read_u64(std::uint64_t& into, std::string_view expecting) {
    Found f = Nodes::found(value());
    if (f.kind == Found::Kind::Signed) return invalid_value(f, expecting);
    if (f.kind != Found::Kind::Unsigned) return invalid_type(f, expecting);
    into = f.unsigned_value;
    return {};
  }

  Result<void, ReadError> skip_value() { return {}; }

  // The IPC road's body: the tag is taken out, the other members are read as the variant.
  Result<void, ReadError> read_body(Body& into) {
    Node& node = value();
    Found f = Nodes::found(node);
    Frame rest;
    std::optional<BodyTag> tag;
    if (f.kind == Found::Kind::Map) {
      rest = members_of(node);
      for (const auto& [key, v] : rest.members) {
        if (key != "mode") continue;
        if (tag) return duplicate_field("mode");
        VELMORA_TRY_ASSIGN(tag, identify_tag(*v));
      }
      std::erase_if(rest.members, [](const auto& member) { return member.first == "mode"; });
    } else if (f.kind == Found::Kind::Seq) {
      rest = items_of(node);
      if (!rest.items.empty()) {
        VELMORA_TRY_ASSIGN(tag, identify_tag(*rest.items.front()));
        rest.items.erase(rest.items.begin());
      }
    } else {
      return invalid_type(f, "internally tagged enum Body");
    }
    if (!tag) return missing_field("mode");
    TreeSource<Nodes> variant(std::move(rest), Flavor::Buffered);
    return read_body_variant(*tag, variant, into);
  }

 private:
  Node& value() { return m_frames.empty() ? *m_root : *m_frames.back().current; }

  bool advance() {
    Frame& f = m_frames.back();
    if (f.next >= f.items.size()) return false;
    f.current = f.items[f.next++];
    return true;
  }

  static Frame members_of(Node& node) {
    Frame f;
    f.shape = Shape::Map;
    Nodes::each_member(node, [&](std::string_view k, Node* v) { f.members.emplace_back(k, v); });
    return f;
  }
  static Frame items_of(Node& node) {
    Frame f;
    f.shape = Shape::Seq;
    Nodes::each_item(node, [&](Node* v) { f.items.push_back(v); });
    return f;
  }
  static Result<BodyTag, ReadError> identify_tag(Node& node) {
    Found f = Nodes::found(node);
    if (f.kind != Found::Kind::String) return invalid_type(f, "variant identifier");
    auto tag = body_tag_from(f.string);
    if (!tag) return unknown_body_variant(f.string);
    return *tag;
  }

  Node* m_root = nullptr;
  std::optional<Frame> m_view;
  Flavor m_flavor;
  std::vector<Frame> m_frames;
};

}  // namespace velmora::json
