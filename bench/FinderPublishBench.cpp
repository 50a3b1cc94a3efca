// One publication pass over 50 real repositories (each with changes) while the GUI
// thread's event loop is watched: prints the pass's duration and the longest gap between
// two turns of the loop (target: no gap over 16 ms). A plain program (event-driven).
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
#include <QTimer>

#include <cstdio>

namespace {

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
    QCoreApplication app(argc, argv);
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
    orv::OrvPersistence persistence(dir.filePath(QStringLiteral("base")));
    orv::test::InMemorySecretStore secrets;
    orv::ConfigStore config(persistence, secrets);
    const QString container = dir.filePath(QStringLiteral("group"));
    orv::FinderStatusPublisher publisher({config, [roots] { return roots; }, [] { return QStringList(); },
                                          [container] { return std::optional<QString>(container); }});

    QElapsedTimer sinceTurn;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTurn.restart());
    });
    QElapsedTimer pass;
    QObject::connect(&publisher, &orv::FinderStatusPublisher::idle, [&] {
        std::printf("50 repositories: pass %lld ms, longest GUI gap %lld ms (target <= 16)\n",
                    static_cast<long long>(pass.elapsed()), static_cast<long long>(longestGap));
        app.quit();
    });
    QTimer::singleShot(0, [&] {
        sinceTurn.start();
        ticker.start();
        pass.start();
        publisher.publishNow();
    });
    return app.exec();
}
