/*
 * Turns the walkers' counts into spaced snapshots and merges those still waiting for their
 * receiver. A snapshot carries running totals but only the skipped folders added since the last
 * one, so the mailbox may overwrite counts but must join the lists.
 */
#include "disk/ScanProgressCoalescer.h"

namespace orv {

ScanProgressCoalescer::ScanProgressCoalescer(Deliver deliver, Clock clock)
    : m_deliver(std::move(deliver)), m_clock(std::move(clock))
{
}

void ScanProgressCoalescer::recordVisits(qint64 count, qint64 bytes, const QString &name)
{
    ScanDelivery delivery;
    {
        std::lock_guard lock(m_lock);
        m_items += count;
        m_bytes += bytes;
        m_currentPath = name;
        const quint64 now = m_clock();
        // After a delivery at 1000 ms, a visit at 1150 ms is only counted and one at 1200 ms
        // delivers again.
        if (m_delivered && now - m_lastFlushNanos < kIntervalNanos)
            return;
        m_delivered = true;
        m_lastFlushNanos = now;
        delivery = {m_items, m_bytes, name, std::exchange(m_pendingSkipped, {})};
    }
    m_deliver(std::move(delivery));
}

void ScanProgressCoalescer::recordSkipped(const QString &path)
{
    std::lock_guard lock(m_lock);
    m_pendingSkipped.append(path);
}

void ScanProgressCoalescer::flush()
{
    ScanDelivery delivery;
    {
        std::lock_guard lock(m_lock);
        delivery = {m_items, m_bytes, m_currentPath, std::exchange(m_pendingSkipped, {})};
    }
    m_deliver(std::move(delivery));
}

bool ScanDeliveryMailbox::put(ScanDelivery delivery)
{
    std::lock_guard guard(m_lock);
    if (!m_waiting) {
        m_waiting = std::move(delivery);
        return true;
    }
    // The waiting folders go first, which keeps the order of reporting.
    delivery.skipped = m_waiting->skipped + delivery.skipped;
    m_waiting = std::move(delivery);
    return false;
}

ScanDelivery ScanDeliveryMailbox::take()
{
    std::lock_guard guard(m_lock);
    // An empty mailbox gives a delivery of zeros.
    ScanDelivery delivery = std::move(m_waiting).value_or(ScanDelivery{});
    m_waiting.reset();
    return delivery;
}

} // namespace orv
