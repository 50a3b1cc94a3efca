#pragma once
// The time of a running agent request: its pace (normal, slow from 30 s, very slow from
// 90 s), the text of a duration and the look of the stop button as the run drags on.
// Pure values, any thread.
#include <QDateTime>
#include <QString>

#include <optional>

namespace orv::AgentRunClock {

enum class Pace { normal, slow, verySlow };

Pace pace(double elapsedSeconds);
// "7s" under a minute, else "12m 05s"; minutes never fold into hours.
QString format(double seconds);
// Seconds from the start to `now`, never below 0; 0 without a start.
double elapsed(const std::optional<QDateTime> &startTime, const QDateTime &now);

// The stop button: "Parar" in the secondary colour, then "Derrubar" in orange and red.
// Colours are named: "secondary", "orange", "red".
struct StopLook {
    QString word;
    QString color;
    double fillOpacity = 0.12;
};
StopLook stopLook(Pace pace);
// The elapsed label's colour: "accent", "orange" or "red".
QString labelColor(Pace pace);

} // namespace orv::AgentRunClock
