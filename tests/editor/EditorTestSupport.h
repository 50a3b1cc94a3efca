/*
 * Gives each editor test a fresh folder on disk with helpers to fill and read it, and collects
 * what a buffer publishes through its Qt signal. Test suites derive from the fixture, while the
 * recorder is attached to a buffer before the actions it should see.
 */
#pragma once
// Files made in a temporary folder for the editor tests, and a recorder of a buffer's
// events.
#include "editor/EditorBuffer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace orv::test {

class EditorFiles : public ::testing::Test {
protected:
    QTemporaryDir tmp;

    QString path(const QString &name) const { return tmp.filePath(name); }
    // Replaces a file of the same name. The file is closed on return, so the caller can open the
    // path at once. The check is EXPECT because ASSERT needs a function returning void.
    QString put(const QString &name, const QByteArray &bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path(name);
    }
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        // The marker keeps a file that cannot be opened apart from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Text converted by iconv, as another program would have written it.
    static QByteArray iconv(const QByteArray &utf8, const char *encoding)
    {
        QProcess p;
        p.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
                                         QString::fromLatin1(encoding)});
        p.write(utf8);
        // Ends iconv's input; without it the program would go on waiting for more and the wait
        // below would run into its timeout.
        p.closeWriteChannel();
        p.waitForFinished();
        return p.readAllStandardOutput();
    }
};

struct EventLog {
    std::vector<EditorBufferEvent> events;
    explicit EventLog(EditorBuffer &buffer)
    {
        // The slot holds this log's address, so the log must stay in place while the buffer can
        // still publish. With the buffer as context object, Qt drops the connection when the
        // buffer is destroyed.
        QObject::connect(&buffer, &EditorBuffer::eventPublished, &buffer,
                         [this](const EditorBufferEvent &e) { events.push_back(e); });
    }
    std::vector<EditorBufferEvent::Kind> kinds() const
    {
        std::vector<EditorBufferEvent::Kind> out;
        for (const auto &e : events)
            out.push_back(e.kind);
        return out;
    }
};

} // namespace orv::test
