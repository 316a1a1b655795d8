// JSON text read into nlohmann::ordered_json in time that grows with its members. The
// library's own ordered parse searches all of an object's keys before adding each one, so an
// object of n keys costs n² steps (a 1 MB body of 90,000 keys takes seconds), and its copy of
// a growing object copies every member, deeply. Here each open object gathers its members in
// a plain list with a hash index of its keys, and becomes an ordered_json once it closes.
//
// The result is the library's for every text: the same values, members in the order sent, a
// repeated key in its first place with its last value, and the same refusals. Header-only and
// pure; any thread. OrderedMembers is what the YAML reader gathers maps in too; MemberIndex
// does the same for code that looks up or sets many keys of one
// object after the parse.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora {

// An object's members while it is read, moved into the object when it closes: the ordered
// object itself finds a key by a linear search and copies every member, deeply, each time it
// grows. Small objects are searched in place; a hash index is built once one grows past that.
class OrderedMembers {
 public:
  // A repeated key keeps its first place and takes the last value, as the library's does.
  void set(std::string key, nlohmann::ordered_json value) {
    if (nlohmann::ordered_json* known = find(key)) {
      *known = std::move(value);
      return;
    }
    if (!m_index.empty()) m_index.emplace(key, m_list.size());
    m_list.emplace_back(std::move(key), std::move(value));
  }

  nlohmann::ordered_json take() {
    nlohmann::ordered_json object(nlohmann::ordered_json::value_t::object);
    auto& map = object.get_ref<nlohmann::ordered_json::object_t&>();
    map.reserve(m_list.size());
    for (auto& [key, value] : m_list) map.emplace_back(std::move(key), std::move(value));
    return object;
  }

  // The member's value, or null when there is none; good until the next set.
  nlohmann::ordered_json* find(const std::string& key) {
    if (m_list.size() <= kLinear) {
      for (auto& [name, value] : m_list) {
        if (name == key) return &value;
      }
      return nullptr;
    }
    if (m_index.empty()) {
      for (std::size_t i = 0; i < m_list.size(); ++i) m_index.emplace(m_list[i].first, i);
    }
    auto found = m_index.find(key);
    return found == m_index.end() ? nullptr : &m_list[found->second].second;
  }

 private:
  static constexpr std::size_t kLinear = 16;

  std::vector<std::pair<std::string, nlohmann::ordered_json>> m_list;
  std::unordered_map<std::string, std::size_t> m_index;
};

namespace ordered_json_detail {

using Json = nlohmann::ordered_json;

// The library's SAX events turned into a value. `watch(depth, event)` is called where the
// library's parser callback would be, with the same depth.
template <class Watch>
class Builder {
 public:
  Builder(Watch& watch, bool throw_refusals) : m_watch(watch), m_throw(throw_refusals) {}

  bool null() { return scalar(Json(nullptr)); }
  bool boolean(bool value) { return scalar(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return scalar(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return scalar(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return scalar(Json(value)); }
  bool string(Json::string_t& value) { return scalar(Json(std::move(value))); }
  bool binary(Json::binary_t& value) { return scalar(Json(std::move(value))); }

  bool start_object(std::size_t) {
    m_watch(depth(), Json::parse_event_t::object_start);
    m_open.push_back(Frame{Json(Json::value_t::object), {}, {}});
    return true;
  }
  bool key(Json::string_t& name) {
    m_watch(depth(), Json::parse_event_t::key);
    m_open.back().key = std::move(name);
    return true;
  }
  bool end_object() {
    m_watch(depth() - 1, Json::parse_event_t::object_end);
    Json object = m_open.back().members.take();
    m_open.pop_back();
    place(std::move(object));
    return true;
  }
  bool start_array(std::size_t) {
    m_watch(depth(), Json::parse_event_t::array_start);
    m_open.push_back(Frame{Json(Json::value_t::array), {}, {}});
    return true;
  }
  bool end_array() {
    m_watch(depth() - 1, Json::parse_event_t::array_end);
    Json array = std::move(m_open.back().value);
    m_open.pop_back();
    place(std::move(array));
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& refusal) {
    m_refused = true;
    if (m_throw) throw refusal;
    return false;
  }

  Json result() { return m_refused ? Json(Json::value_t::discarded) : std::move(m_root); }

 private:
  struct Frame {
    Json value;  // an array's elements; unused for an object
    OrderedMembers members;
    std::string key;  // an object's key waiting for its value
  };

  // The open frames move, not copy, when their list grows.
  static_assert(std::is_nothrow_move_constructible_v<Frame>);

  int depth() const { return static_cast<int>(m_open.size()); }

  bool scalar(Json value) {
    m_watch(depth(), Json::parse_event_t::value);
    place(std::move(value));
    return true;
  }

  void place(Json value) {
    if (m_open.empty()) {
      m_root = std::move(value);
    } else if (m_open.back().value.is_array()) {
      m_open.back().value.push_back(std::move(value));
    } else {
      m_open.back().members.set(std::move(m_open.back().key), std::move(value));
    }
  }

  Watch& m_watch;
  bool m_throw;
  bool m_refused = false;
  Json m_root;
  std::vector<Frame> m_open;
};

struct Unwatched {
  void operator()(int, Json::parse_event_t) const {}
};

}  // namespace ordered_json_detail

// What nlohmann::ordered_json::parse(text, nullptr, false) answers: a discarded value for a
// text it refuses.
inline nlohmann::ordered_json parse_ordered_json(std::string_view text) {
  ordered_json_detail::Unwatched unwatched;
  ordered_json_detail::Builder<ordered_json_detail::Unwatched> builder(unwatched, false);
  nlohmann::ordered_json::sax_parse(text.begin(), text.end(), &builder);
  return builder.result();
}

// What nlohmann::ordered_json::parse(text, callback) answers for a callback that keeps every
// value: `watch(depth, event)` is called where that callback is, and may throw to stop the
// parse; a refused text throws the library's parse_error or out_of_range.
template <class Watch>
nlohmann::ordered_json parse_ordered_json_watched(std::string_view text, Watch watch) {
  ordered_json_detail::Builder<Watch> builder(watch, true);
  nlohmann::ordered_json::sax_parse(text.begin(), text.end(), &builder);
  return builder.result();
}

// The members of one ordered_json object by key, for code that looks up or sets many keys of
// it: the library's own find and operator[] search every member. `object` must be an object,
// must outlive the index, and must change only through it while the index is used.
class MemberIndex {
 public:
  explicit MemberIndex(nlohmann::ordered_json& object)
      : m_members(object.get_ref<nlohmann::ordered_json::object_t&>()) {
    m_index.reserve(m_members.size());
    for (std::size_t i = 0; i < m_members.size(); ++i) m_index.emplace(m_members.begin()[i].first, i);
  }

  // The member's value, or null when there is none; good until the next set.
  nlohmann::ordered_json* find(const std::string& key) {
    auto found = m_index.find(key);
    return found == m_index.end() ? nullptr : &m_members.begin()[found->second].second;
  }

  // As the library's operator[] assignment: a known key keeps its place, a new one comes last.
  void set(const std::string& key, nlohmann::ordered_json value) {
    if (nlohmann::ordered_json* known = find(key)) {
      *known = std::move(value);
      return;
    }
    m_index.emplace(key, m_members.size());
    m_members.emplace_back(key, std::move(value));
  }

 private:
  nlohmann::ordered_json::object_t& m_members;
  std::unordered_map<std::string, std::size_t> m_index;
};

}  // namespace velmora
