// Result<T, E>: a value or the reason there is none; by default (E = Error) the exact error
// text the user will see. Result<void, E> is success or the reason.
//
// Expected failures travel as values; exceptions stop at thread and task edges. Every
// Result must be looked at: dropping one is a compile warning. A layer's error type that
// converts into the next layer's passes upwards as it is: `if (!hop) return hop.error();`.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace velmora {

struct Error {
  std::string text;
};

// Another layer's error F that converts into E, and that could not be taken for a value T.
template <class F, class E, class T>
concept PassesUpAs =
    !std::is_same_v<std::remove_cvref_t<F>, E> && std::is_convertible_v<F, E> && !std::is_convertible_v<F, T>;

template <class T, class E = Error>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<T, E>, "a Result's value and error must be told apart by their types");

 public:
  Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : m_state(std::in_place_index<1>, std::move(error)) {}
  template <PassesUpAs<E, T> F>
  Result(F&& error) : m_state(std::in_place_index<1>, E(std::forward<F>(error))) {}

  bool ok() const { return m_state.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(m_state); }
  const T& value() const& { return std::get<0>(m_state); }
  T&& value() && { return std::get<0>(std::move(m_state)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // The error; for Error, its text, which is what callers show or pass on.
  const auto& error() const {
    if constexpr (std::is_same_v<E, Error>) {
      return std::get<1>(m_state).text;
    } else {
      return std::get<1>(m_state);
    }
  }

 private:
  std::variant<T, E> m_state;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  // Success: `return {};`.
  Result() = default;
  Result(E error) : m_error(std::move(error)) {}
  template <PassesUpAs<E, void> F>
  Result(F&& error) : m_error(E(std::forward<F>(error))) {}

  bool ok() const { return !m_error.has_value(); }
  explicit operator bool() const { return ok(); }

  // The error; for Error, its text.
  const auto& error() const {
    if constexpr (std::is_same_v<E, Error>) {
      return m_error->text;
    } else {
      return *m_error;
    }
  }

 private:
  std::optional<E> m_error;
};

}  // namespace velmora
