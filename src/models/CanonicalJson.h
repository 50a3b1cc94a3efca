#pragma once
// The one writer of JSON from which hashes are taken, and the one SHA-256 text form.
// Every place that hashes a record goes through these two, so that the same value
// always gives the same bytes and the same digest, whatever order its keys arrived in.
//
// Canonical form: compact (no white space), the keys of every object in ascending order
// of their UTF-16 code units, "/" written as "\/", the other escapes minimal ("\"",
// "\\", \b \f \n \r \t, "\u00xx" for the remaining control characters), every other
// character as UTF-8. Integral numbers up to 2^53 are written as their digits, other
// numbers in their shortest round-trip form.
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

#include <expected>

namespace orv::CanonicalJson {

// The canonical bytes of `value`; fails with a short English reason for a number that
// JSON cannot hold (NaN, infinity) or an undefined value.
[[nodiscard]] std::expected<QByteArray, QString> write(const QJsonValue &value);

// The same keys, escapes and numbers laid out for reading: two-space indentation, one
// member or element per line, " : " between a key and its value, empty lists and
// objects as "[]" and "{}". The form of files that other programs read too.
[[nodiscard]] std::expected<QByteArray, QString> writeSpaced(const QJsonValue &value);

// SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
QString sha256Hex(QByteArrayView bytes);

} // namespace orv::CanonicalJson
