#pragma once
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace orv {

// ISO 8601 internet date-time in UTC, to the second: 2024-05-01T14:03:27Z.
QString iso8601(const QDateTime &time);
std::optional<QDateTime> parseIso8601(QStringView text);

// Some stored formats count seconds since 2001-01-01T00:00:00Z.
double secondsSinceReferenceDate(const QDateTime &time);
QDateTime fromSecondsSinceReferenceDate(double seconds);

} // namespace orv
