#pragma once
// A member of a services struct that may stay unset: the type says so, so a check of the
// struct's members (the start-up test) skips it without a list of names. A pointer reads as
// one; anything else is reached through `*` (a function: `(*hook)(args)`). It is no callable
// itself and converts to nothing implicitly, so an unset function cannot be copied into a
// std::function that then looks set.
#include <concepts>
#include <type_traits>
#include <utility>

namespace orv {

template <class T>
struct Optional {
    Optional() = default;
    template <class U>
        requires(!std::same_as<std::remove_cvref_t<U>, Optional> && std::constructible_from<T, U &&>)
    Optional(U &&from) : value(std::forward<U>(from))
    {
    }

    explicit operator bool() const { return bool(value); }
    const T &operator*() const { return value; }
    T &operator*() { return value; }
    const T *operator->() const { return &value; }

    T value{};
};

template <class T>
struct Optional<T *> {
    Optional() = default;
    Optional(T *from) : pointer(from) {}
    operator T *() const { return pointer; }
    T *operator->() const { return pointer; }

    T *pointer = nullptr;
};

template <class T>
inline constexpr bool isOptionalMember = false;
template <class T>
inline constexpr bool isOptionalMember<Optional<T>> = true;

} // namespace orv
