#pragma once
// Parameter values of plan actions and tool calls arrive in every JSON shape, while
// the executors want text. A held JSON value is a QJsonValue; these functions turn
// such values into text once, when a plan is read.
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

namespace orv::AnyCodableValue {

// A string as itself; an integral number as its digits ("3", "-7"); any other number
// by decimalText(); true/false as "true"/"false"; a list or object as compact JSON;
// null as the empty string.
QString text(const QJsonValue &value);

// An object's values as text, by text(); nothing when `value` is not an object.
std::optional<QMap<QString, QString>> textMap(const QJsonValue &value);

// The shortest decimal text that reads back as the same double, keeping ".0" on
// integral values ("3.0", "2.5") and switching to an exponent below 1e-4 and from
// 1e16 on ("1e-05", "1e+16").
QString decimalText(double value);

} // namespace orv::AnyCodableValue
