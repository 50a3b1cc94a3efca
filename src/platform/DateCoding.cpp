/*
 * Converts moments to and from ISO 8601 text and a count of seconds since 2001. The text form
 * drops milliseconds; the count keeps them as a fraction.
 */
#include "platform/DateCoding.h"

#include <QTimeZone>

#include <cmath>

namespace orv {

namespace {
constexpr qint64 kReferenceEpochSeconds = 978307200; // 2001-01-01T00:00:00Z
}

QString iso8601(const QDateTime &time)
{
    return time.toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'");
}

std::optional<QDateTime> parseIso8601(QStringView text)
{
    QDateTime t = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text.toString(), Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t.toUTC();
}

double secondsSinceReferenceDate(const QDateTime &time)
{
    // Moments before 2001 give negative numbers.
    return double(time.toMSecsSinceEpoch()) / 1000.0 - double(kReferenceEpochSeconds);
}

QDateTime fromSecondsSinceReferenceDate(double seconds)
{
    // 0.5 becomes 978307200500 ms; rounding keeps a sum just under a whole millisecond from losing
    // one.
    const double ms = (seconds + double(kReferenceEpochSeconds)) * 1000.0;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(ms)), QTimeZone::utc());
}

} // namespace orv
