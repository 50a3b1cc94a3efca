/*
 * Builds the whole history in memory as one import stream and pipes it to a single git process, so
 * a large count costs no process per commit. The returned reference is to a static string, and the
 * folder is removed when the program's statics are destroyed.
 */
#pragma once
// A repository of `count` commits in a line on main, made once per program with
// fast-import in a temporary folder, for the git benchmarks.
#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace orv::bench {

inline const QString &bigRepository(int count)
{
    static QTemporaryDir dir;
    static QString path;
    // The first call fixes the size: later calls get the same repository whatever count they pass.
    if (!path.isEmpty())
        return path;
    path = dir.path() + QStringLiteral("/big");
    QDir().mkpath(path);
    QProcess::execute(QStringLiteral("/usr/bin/git"), {QStringLiteral("-C"), path, QStringLiteral("init"),
                                                       QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    QByteArray stream;
    stream.reserve(count * 160);
    for (int i = 1; i <= count; ++i) {
        const QByteArray message = "commit number " + QByteArray::number(i) + '\n';
        // The data length is in bytes: commit 12 has "commit number 12" and a newline, 17.
        stream += "commit refs/heads/main\nmark :" + QByteArray::number(i) + "\ncommitter Ana <ana@example.com> " +
                  QByteArray::number(1700000000 + i) + " +0000\ndata " + QByteArray::number(message.size()) + '\n' +
                  message;
        if (i > 1)
            stream += "from :" + QByteArray::number(i - 1) + '\n';
        stream += '\n';
    }
    QProcess importer;
    importer.setWorkingDirectory(path);
    importer.start(QStringLiteral("/usr/bin/git"), {QStringLiteral("fast-import"), QStringLiteral("--quiet")});
    importer.waitForStarted();
    importer.write(stream);
    // End of input is what ends the import; the wait below has no time limit.
    importer.closeWriteChannel();
    importer.waitForFinished(-1);
    return path;
}

} // namespace orv::bench
