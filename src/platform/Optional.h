#pragma once
// A member of a services struct that may stay unset: the type says so, so a check of the
// struct's members (the start-up test) skips it without a list of names. It behaves as
// what it wraps: a function is called and tested as one, a pointer read as one.
#include <utility>

namespace orv {

template <class T>
struct Optional : T {
    using T::T;
    using T::operator=;
    Optional() = default;
    Optional(const T &value) : T(value) {}
    Optional(T &&value) : T(std::move(value)) {}
};

template <class T>
struct Optional<T *> {
    Optional() = default;
    Optional(T *value) : pointer(value) {}
    operator T *() const { return pointer; }
    T *operator->() const { return pointer; }

    T *pointer = nullptr;
};

template <class T>
inline constexpr bool isOptionalMember = false;
template <class T>
inline constexpr bool isOptionalMember<Optional<T>> = true;

} // namespace orv
