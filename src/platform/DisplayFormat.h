#pragma once
// The one place where dates, times, relative times and numbers become the texts a
// user reads: Brazilian Portuguese with its decimal comma, whatever locale the process
// was started in, so that one view never mixes "1,0 MB" with "50.0%". Byte amounts
// are formattedByteCount (ByteCount.h), which uses the same separators. Machine forms
// (ISO 8601, the figures of a report that states its own format) do not come here.
// Pure functions; any thread.
#include <QString>

class QDate;
class QDateTime;
class QTime;

namespace orv::DisplayFormat {

// How long the unit names of a relative time are.
enum class Units {
    full,  // "há 12 meses", "há 5 minutos", "em 1 hora"
    brief, // "há 12 meses", "há 5 min", "em 1 h", "há 2 sem."
};

// `then` told from `now` in the largest whole unit (a month is 30 days, a year 365):
// "há 3 dias", "em 2 horas"; "agora" under a second; empty for an invalid date.
QString relativeTime(const QDateTime &then, const QDateTime &now, Units units = Units::full);

// "18 de dez. de 2026"; empty for an invalid date.
QString abbreviatedDate(const QDate &date);
// "18/12/2026".
QString numericDate(const QDate &date);
// "14:05" and "14:05:09".
QString shortTime(const QTime &time);
QString standardTime(const QTime &time);
// The moment in local time, abbreviated date and short time: "18 de dez. de 2026, 14:05".
QString abbreviatedDateTime(const QDateTime &moment);
// The moment in local time, numeric date and short time: "18/12/2026, 14:05".
QString numericDateTime(const QDateTime &moment);

// "12.345".
QString integer(qint64 value);
// "1,5" with `decimals` digits after the comma.
QString decimal(double value, int decimals);
// `percent` (50 for a half) with `decimals` digits: "50,0%".
QString percent(double percent, int decimals);

} // namespace orv::DisplayFormat
