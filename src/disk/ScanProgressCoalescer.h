#pragma once
// Counts the visits and skipped folders of one scan under a lock, from any walker, and
// hands a snapshot on at most once per interval (the first visit always, and once more
// on flush()), with the skipped folders gathered since the last delivery. The lock is
// never held while a delivery is sent. Which deliveries still count (the scan's
// generation, the scanner's state) is the receiver's business.
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

namespace orv {

struct ScanDelivery {
    qint64 items = 0;
    qint64 bytes = 0;
    QString path;
    QStringList skipped; // empty: none
};

class ScanProgressCoalescer {
public:
    using Clock = std::function<quint64()>; // monotonic nanoseconds
    // Called on the walker's thread; it posts the delivery to where it is used.
    using Deliver = std::function<void(ScanDelivery delivery)>;
    static constexpr quint64 kIntervalNanos = 200'000'000;

    ScanProgressCoalescer(Deliver deliver, Clock clock);

    void recordVisit(qint64 bytes, const QString &name) { recordVisits(1, bytes, name); }
    // Several visits at once (a walker hands its counts over in small batches, so the
    // lock is not taken per entry); `name` is the last one's.
    void recordVisits(qint64 count, qint64 bytes, const QString &name);
    void recordSkipped(const QString &path);
    // Delivers the current counters and pending paths now.
    void flush();

private:
    std::mutex m_lock;
    qint64 m_items = 0;
    qint64 m_bytes = 0;
    QString m_currentPath;
    QStringList m_pendingSkipped;
    quint64 m_lastFlushNanos = 0;
    bool m_delivered = false;
    const Deliver m_deliver;
    const Clock m_clock;
};

// Deliveries on their way to a busy GUI thread wait there as one: a newer count
// replaces the waiting one and its skipped folders join the waiting list, so a thread
// that was held up catches up with one change instead of a burst.
class ScanDeliveryMailbox {
public:
    // True when nothing was waiting: the caller then posts one task that take()s it.
    bool put(ScanDelivery delivery);
    ScanDelivery take();

private:
    std::mutex m_lock;
    std::optional<ScanDelivery> m_waiting;
};

} // namespace orv
