#pragma once
// Enumerations that are stored or exchanged as their exact raw strings.
// Each enumeration specialises RawEnum<E> with a `table` of {case, raw value} in
// declaration order; toRaw/fromRaw/allCases work from it.
#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace orv {

template <typename E>
struct RawEnum;

template <typename E>
QString toRaw(E value)
{
    for (const auto &[e, raw] : RawEnum<E>::table) {
        if (e == value)
            return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
    }
    return {};
}

// Exact, case-sensitive match; no trimming.
template <typename E>
std::optional<E> fromRaw(QStringView text)
{
    for (const auto &[e, raw] : RawEnum<E>::table) {
        if (text == QLatin1String(raw.data(), qsizetype(raw.size())))
            return e;
    }
    return std::nullopt;
}

template <typename E>
E fromRawOr(QStringView text, E fallback)
{
    return fromRaw<E>(text).value_or(fallback);
}

template <typename E>
constexpr auto allCases()
{
    constexpr auto n = std::size(RawEnum<E>::table);
    std::array<E, n> cases{};
    for (std::size_t i = 0; i < n; ++i)
        cases[i] = RawEnum<E>::table[i].first;
    return cases;
}

} // namespace orv
