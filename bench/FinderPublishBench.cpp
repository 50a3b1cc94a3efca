// One publication pass over 50 real repositories (each with changes) while the GUI
// thread's event loop is watched: prints the pass's duration, the longest gap between two
// turns of the loop (target: no gap over 16 ms) and the longest single event the GUI
// thread handled, in wall and CPU time; then the longest gap of an idle loop of the same
// length, which is what the machine's load alone gives. A plain program (event-driven).
#include "config/StoreWriter.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "integration/FinderStatusPublisher.h"
#include "support/InMemorySecretStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

qint64 threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// Times every event the GUI thread delivers.
class TimedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_watching || QThread::currentThread() != thread()) // the workers' events are theirs
            return QCoreApplication::notify(receiver, event);
        // Read before delivery: a single-shot timer deletes itself while handling its event.
        const char *receiverClass = receiver->metaObject()->className();
        const int type = int(event->type());
        QElapsedTimer wall;
        wall.start();
        const qint64 cpu = threadCpuMicroseconds();
        const bool handled = QCoreApplication::notify(receiver, event);
        if (const qint64 us = wall.nsecsElapsed() / 1000; us > m_longestWallUs) {
            m_longestWallUs = us;
            m_longestWhat = QStringLiteral("%1 event %2")
                                .arg(QString::fromLatin1(receiverClass))
                                .arg(type);
        }
        m_longestCpuUs = std::max(m_longestCpuUs, threadCpuMicroseconds() - cpu);
        return handled;
    }
    void watch(bool on)
    {
        m_watching = on;
        m_longestWallUs = m_longestCpuUs = 0;
    }
    qint64 m_longestWallUs = 0;
    qint64 m_longestCpuUs = 0;
    QString m_longestWhat;

private:
    bool m_watching = false;
};

void git(const QString &folder, const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/usr/bin/git"), args);
    process.waitForFinished(-1);
}

} // namespace

int main(int argc, char **argv)
{
    TimedApplication app(argc, argv);
    QTemporaryDir dir;
    QStringList roots;
    for (int i = 0; i < 50; ++i) {
        const QString repo = dir.filePath(QStringLiteral("repo%1").arg(i));
        QDir().mkpath(repo + QStringLiteral("/src"));
        git(repo, {QStringLiteral("init"), QStringLiteral("-q")});
        for (int f = 0; f < 40; ++f) {
            QFile file(repo + QStringLiteral("/src/f%1.txt").arg(f));
            file.open(QIODevice::WriteOnly);
            file.write("x\n");
        }
        roots << repo;
    }
    orv::StoreWriter writer;
    orv::OrvPersistence persistence(dir.filePath(QStringLiteral("base")), writer);
    orv::test::InMemorySecretStore secrets;
    orv::ConfigStore config(persistence, secrets);
    const QString container = dir.filePath(QStringLiteral("group"));
    orv::FinderStatusPublisher publisher({config, [roots] { return roots; }, [] { return QStringList(); },
                                          [container] { return std::optional<QString>(container); }});

    // Gaps between turns of the loop, and how many passed 16 ms, per phase.
    QElapsedTimer sinceTurn;
    qint64 longestGap = 0;
    int gapsOver16 = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = sinceTurn.restart();
        longestGap = std::max(longestGap, gap);
        gapsOver16 += gap > 16 ? 1 : 0;
    });
    const auto report = [&](const char *phase) {
        std::printf("%s: longest GUI gap %lld ms (%d over 16 ms), longest GUI event %.1f ms wall, %.1f ms CPU "
                    "(%s)\n",
                    phase, static_cast<long long>(longestGap), gapsOver16, double(app.m_longestWallUs) / 1000,
                    double(app.m_longestCpuUs) / 1000, qPrintable(app.m_longestWhat));
        longestGap = 0;
        gapsOver16 = 0;
        app.watch(true);
    };
    // First the loop with nothing to do, as long as a pass usually takes: the gaps the
    // machine's load gives on its own. Then the pass.
    constexpr int kIdleMs = 1500;
    QElapsedTimer pass;
    QObject::connect(&publisher, &orv::FinderStatusPublisher::idle, [&] {
        std::printf("50 repositories: pass %lld ms (target: no GUI gap over 16 ms)\n",
                    static_cast<long long>(pass.elapsed()));
        report("during the pass");
        app.quit();
    });
    QTimer::singleShot(0, [&] {
        sinceTurn.start();
        ticker.start();
        app.watch(true);
        QTimer::singleShot(kIdleMs, [&] {
            report("idle loop, before");
            pass.start();
            publisher.publishNow();
        });
    });
    return app.exec();
}
