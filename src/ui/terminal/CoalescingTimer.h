#pragma once
// Turns a burst of requests into few actions: the first request after a quiet
// interval fires at once, later ones are merged into one firing at the end of
// the interval. Repaints after damage and pty resizes during a window drag use it.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace orv {

class CoalescingTimer final : public QObject {
    Q_OBJECT
public:
    explicit CoalescingTimer(std::chrono::milliseconds interval, QObject *parent = nullptr);

    void request();
    // The spacing of firings while requests keep coming; a request after a quiet
    // spell of the first interval still fires at once. From the next request on.
    void setInterval(std::chrono::milliseconds interval) { m_interval = interval; }
    std::chrono::milliseconds interval() const { return m_interval; }
    bool isPending() const { return m_timer.isActive(); }

Q_SIGNALS:
    void triggered();

private:
    void fire();

    std::chrono::milliseconds m_quiet;
    std::chrono::milliseconds m_interval;
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
};

} // namespace orv
