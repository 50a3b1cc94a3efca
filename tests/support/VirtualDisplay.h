#pragma once
// A private X server (Xvfb) for one test; name() is empty when none could start.
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace orv::test {

class VirtualDisplay {
public:
    explicit VirtualDisplay(const QString &screen = QStringLiteral("320x240x24"))
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        m_server.setProgram(QStringLiteral("Xvfb"));
        // -noreset: a server resets when its last client leaves, and drops a client whose
        // connection arrives meanwhile, as the next peer of a test does on a busy machine.
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                               QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                               QStringLiteral("0"), screen});
        m_server.start();
        if (!m_server.waitForStarted(5000))
            return;
        QByteArray number;
        while (!number.endsWith('\n') && m_server.waitForReadyRead(10000))
            number += m_server.readAllStandardOutput();
        if (!number.trimmed().isEmpty())
            m_name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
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
