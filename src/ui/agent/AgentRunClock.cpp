/*
 * Turns a start time into elapsed seconds, the seconds into a pace or a text, and the pace into
 * the colours and wording of a running request. Nothing is stored between calls.
 */
#include "ui/agent/AgentRunClock.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace orv::AgentRunClock {

Pace pace(double elapsedSeconds)
{
    // The higher limit comes first, since 90 would also pass the test for 30.
    if (elapsedSeconds >= 90)
        return Pace::verySlow;
    if (elapsedSeconds >= 30)
        return Pace::slow;
    return Pace::normal;
}

QString format(double seconds)
{
    // Fractions are cut, not rounded: 725.9 becomes 725, shown as "12m 05s".
    const qint64 whole = qint64(std::trunc(seconds));
    const qint64 s = whole % 60;
    if (whole < 60)
        return QString::number(s) + u's';
    return QString::number(whole / 60) + u"m "_s + QString::number(s).rightJustified(2, u'0') + u's';
}

double elapsed(const std::optional<QDateTime> &startTime, const QDateTime &now)
{
    if (!startTime)
        return 0;
    // A clock set back during the run gives a negative span, held at 0.
    return std::max(0.0, double(startTime->msecsTo(now)) / 1000.0);
}

StopLook stopLook(Pace pace)
{
    switch (pace) {
    case Pace::normal: return {u"Parar"_s, u"secondary"_s, 0.12};
    case Pace::slow: return {u"Derrubar"_s, u"orange"_s, 0.15};
    case Pace::verySlow: return {u"Derrubar"_s, u"red"_s, 0.22};
    }
    return {};
}

QString labelColor(Pace pace)
{
    switch (pace) {
    case Pace::normal: return u"accent"_s;
    case Pace::slow: return u"orange"_s;
    case Pace::verySlow: return u"red"_s;
    }
    return {};
}

} // namespace orv::AgentRunClock
