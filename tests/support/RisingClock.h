#pragma once
// The system's UTC time that never gives the same stamp twice: each reading is at least
// a millisecond after the one before, so records stamped in a row sort unambiguously
// without the test waiting for the clock to move.
#include <QDateTime>

#include <functional>
#include <memory>

namespace orv::test {

inline std::function<QDateTime()> risingUtcClock()
{
    auto last = std::make_shared<QDateTime>();
    return [last] {
        QDateTime now = QDateTime::currentDateTimeUtc();
        if (last->isValid() && now <= *last)
            now = last->addMSecs(1);
        return *last = now;
    };
}

} // namespace orv::test
