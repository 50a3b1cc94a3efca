#pragma once
// Records the log lines written while it lives, with every level of the
// application's categories switched on.
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace orv::test {

struct LogLine {
    QtMsgType type;
    QString category;
    QString message;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<LogLine> lines() const;
    // The messages of one category ("config", "terminal", ...), in order.
    QStringList messages(const QString &channel) const;
    bool contains(const QString &channel, const QString &text) const;
};

} // namespace orv::test
