// Where nlohmann-json's parser gives up on a text, for texts it refuses with an exception
// that carries no position: a number past the largest double (out_of_range 406) is refused
// after the syntax has passed, so its sentence would otherwise name no character. Header-only
// and pure, for any of the library's document types; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

namespace json_stop_detail {

// Takes every event and keeps the position of the first refusal.
template <class Json>
struct Watcher {
  std::size_t stop = 0;

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(typename Json::number_integer_t) { return true; }
  bool number_unsigned(typename Json::number_unsigned_t) { return true; }
  bool number_float(typename Json::number_float_t, const typename Json::string_t&) { return true; }
  bool string(typename Json::string_t&) { return true; }
  bool binary(typename Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(typename Json::string_t&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string&, const Exception&) {
    stop = position;
    return false;
  }
};

}  // namespace json_stop_detail

// The character (counted from 1) at which the parser refuses `text`, or 0 when it does not.
template <class Json>
std::size_t json_stop(std::string_view text) {
  json_stop_detail::Watcher<Json> watcher;
  Json::sax_parse(text.begin(), text.end(), &watcher);
  return watcher.stop;
}

}  // namespace velmora
