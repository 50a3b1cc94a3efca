#pragma once
// A path examiner that holds the checks of chosen paths on their worker thread until
// the test releases them, as a hung mount would: every other path is answered at once.
// A held check has already looked when it is held, so a test can change the file
// system behind its back. Released on destruction, so that no pool thread stays
// blocked after the test.
#include "platform/PathProbe.h"

#include <QSemaphore>
#include <QSet>
#include <QString>
#include <atomic>
#include <memory>

namespace orv::test {

class HeldPathExaminer {
public:
    explicit HeldPathExaminer(QSet<QString> held) : m_shared(std::make_shared<Shared>())
    {
        m_shared->held = std::move(held);
    }
    ~HeldPathExaminer() { release(); }
    HeldPathExaminer(const HeldPathExaminer &) = delete;
    HeldPathExaminer &operator=(const HeldPathExaminer &) = delete;

    PathProbe::Examiner examiner() const
    {
        return [shared = m_shared](const QString &path) {
            const PathProbe::Facts facts = PathProbe::examine(path);
            if (shared->held.contains(path)) {
                ++shared->waiting;
                // A latch: once released, every held check passes.
                shared->gate.acquire();
                shared->gate.release();
            }
            return facts;
        };
    }
    // Checks that have reached the hold so far.
    int waiting() const { return m_shared->waiting; }
    void release()
    {
        if (!m_released) {
            m_released = true;
            m_shared->gate.release();
        }
    }

private:
    struct Shared {
        QSet<QString> held;
        QSemaphore gate;
        std::atomic<int> waiting = 0;
    };
    std::shared_ptr<Shared> m_shared;
    bool m_released = false;
};

} // namespace orv::test
