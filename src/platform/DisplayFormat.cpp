/*
 * Turns dates, times and numbers into display text. Month names and number separators come from
 * one fixed locale, while numeric dates and clock times use plain digit patterns. Invalid dates
 * and times give an empty string, and the date-time functions convert to local time before they
 * join the two parts.
 */
#include "platform/DisplayFormat.h"

#include <QDateTime>
#include <QLocale>

namespace orv::DisplayFormat {

using namespace Qt::StringLiterals;

namespace {

// Built on first use and then shared; the language makes that initialisation thread-safe.
const QLocale &brazil()
{
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

struct TimeUnit {
    qint64 seconds = 1;
    const char16_t *fullOne = u"";
    const char16_t *fullMany = u"";
    const char16_t *briefOne = u"";
    const char16_t *briefMany = u"";
};

// Largest first.
constexpr TimeUnit kTimeUnits[] = {
    {365 * 86400, u"ano", u"anos", u"ano", u"anos"},
    {30 * 86400, u"mês", u"meses", u"mês", u"meses"},
    {7 * 86400, u"semana", u"semanas", u"sem.", u"sem."},
    {86400, u"dia", u"dias", u"dia", u"dias"},
    {3600, u"hora", u"horas", u"h", u"h"},
    {60, u"minuto", u"minutos", u"min", u"min"},
    {1, u"segundo", u"segundos", u"s", u"s"},
};

} // namespace

QString relativeTime(const QDateTime &then, const QDateTime &now, Units units)
{
    if (!then.isValid() || !now.isValid())
        return {};
    const qint64 delta = then.secsTo(now); // positive: in the past
    const qint64 seconds = delta < 0 ? -delta : delta;
    // The first unit that fits wins, so the table's order decides the result. The count is cut,
    // not rounded: 5400 seconds skip the day and give 5400 / 3600 = 1, "há 1 hora", and 13 days
    // give "há 1 semana".
    for (const TimeUnit &unit : kTimeUnits) {
        if (seconds < unit.seconds)
            continue;
        const qint64 count = seconds / unit.seconds;
        const bool one = count == 1;
        const char16_t *name = units == Units::full ? (one ? unit.fullOne : unit.fullMany)
                                                    : (one ? unit.briefOne : unit.briefMany);
        return (delta < 0 ? u"em "_s : u"há "_s) + QString::number(count) + u' ' + QString::fromUtf16(name);
    }
    // Reached only when the difference is 0 whole seconds, as the last unit accepts anything from
    // 1 up.
    return u"agora"_s;
}

QString abbreviatedDate(const QDate &date)
{
    // The quotes keep "de" literal; unquoted, its d would be replaced by the day.
    return date.isValid() ? brazil().toString(date, u"d 'de' MMM 'de' yyyy"_s) : QString();
}

QString numericDate(const QDate &date)
{
    return date.isValid() ? date.toString(u"dd/MM/yyyy"_s) : QString();
}

QString shortTime(const QTime &time)
{
    return time.isValid() ? time.toString(u"HH:mm"_s) : QString();
}

QString standardTime(const QTime &time)
{
    return time.isValid() ? time.toString(u"HH:mm:ss"_s) : QString();
}

QString abbreviatedDateTime(const QDateTime &moment)
{
    // Without this test an invalid moment would come out as a lone comma between two empty parts.
    if (!moment.isValid())
        return {};
    // Date and time must come from the same converted value: 01:30 UTC is 22:30 of the previous
    // day at UTC-3.
    const QDateTime local = moment.toLocalTime();
    return abbreviatedDate(local.date()) + u", "_s + shortTime(local.time());
}

QString numericDateTime(const QDateTime &moment)
{
    if (!moment.isValid())
        return {};
    const QDateTime local = moment.toLocalTime();
    return numericDate(local.date()) + u", "_s + shortTime(local.time());
}

QString integer(qint64 value)
{
    return brazil().toString(value);
}

QString decimal(double value, int decimals)
{
    // Fixed notation, so large values never turn into exponents; thousands are grouped too: 1234.5
    // with one decimal is "1.234,5".
    return brazil().toString(value, 'f', decimals);
}

QString percent(double percent, int decimals)
{
    return decimal(percent, decimals) + u'%';
}

} // namespace orv::DisplayFormat
