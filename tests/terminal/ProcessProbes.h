#pragma once
// What the tests of this folder read about child processes from /proc.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <csignal>

#include <sys/syscall.h>

namespace orv::test {

// Gone, or a zombie: a reparented child may linger as one where nothing reaps orphans.
inline bool processGone(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z";
}

inline QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> result;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task + QStringLiteral("/children")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &p : f.readAll().split(' ')) {
            if (!p.trimmed().isEmpty())
                result << p.trimmed().toLongLong();
        }
    }
    return result;
}

inline QByteArray commandOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/comm").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

// Asleep in write(2): for a writer to a terminal nobody reads, held there for good.
inline bool blockedInWrite(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/syscall").arg(pid));
    return f.open(QIODevice::ReadOnly) && f.readAll().split(' ').value(0) == QByteArray::number(SYS_write);
}

} // namespace orv::test
