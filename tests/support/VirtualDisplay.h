#pragma once
// A private X server (Xvfb) for one test; name() is empty when none could start.
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>

namespace orv::test {

class VirtualDisplay {
public:
    VirtualDisplay()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        // A number picked at random from a high range, not the lowest free one: tests
        // start and end servers side by side, and a server on the number another had
        // just given up (":0") was once unreachable for its own test. A number in use
        // ends the server at once, and the next try takes another.
        for (int attempt = 0; attempt < 8 && m_name.isEmpty(); ++attempt) {
            const QString display = QStringLiteral(":%1").arg(200 + QRandomGenerator::global()->bounded(700));
            m_server.setProgram(QStringLiteral("Xvfb"));
            m_server.setArguments({display, QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                   QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                   QStringLiteral("320x240x24")});
            m_server.start();
            if (!m_server.waitForStarted(5000))
                return;
            QByteArray number;
            while (!number.endsWith('\n') && m_server.waitForReadyRead(10000))
                number += m_server.readAllStandardOutput();
            if (!number.trimmed().isEmpty()) {
                m_name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
            } else {
                m_server.kill();
                m_server.waitForFinished(5000);
            }
        }
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    QString name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

} // namespace orv::test
