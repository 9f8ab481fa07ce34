#pragma once

#include <optional>
#include <utility>
#include <variant>

namespace sys {

// A call's value, or the error `E` that says why there is none; each layer names its own
// error type (record::Result, lock::Result). value() and operator* only on success, error()
// only on failure (breaking that is a programming fault: value() throws
// std::bad_variant_access). Marked [[nodiscard]] as a class: a call that returns one is
// always checked. Any thread; not synchronised itself.
template <typename T, typename E>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Expected(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  explicit operator bool() const { return state_.index() == 0; }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

// A call with nothing to return: success, or why it failed.
template <typename E>
class [[nodiscard]] Expected<void, E> {
 public:
  Expected() = default;
  Expected(E error) : error_(std::move(error)) {}

  explicit operator bool() const { return !error_; }
  const E& error() const { return error_.value(); }

 private:
  std::optional<E> error_;
};

}  // namespace sys
