/*
 * Puts a Qt message handler in place that appends incoming messages to a global list, which the
 * readers copy under the same lock. List and previous handler are shared by the whole process, so
 * captures must live one after another, not overlap.
 */
#include "support/LogCapture.h"

#include <QList>
#include <QLoggingCategory>

#include <mutex>

namespace orv::test {

namespace {
std::mutex g_lock;
QList<LogLine> g_lines;
QtMessageHandler g_previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Qt calls the handler on whichever thread logs. Nothing in here may log, as the mutex is not
    // recursive.
    std::lock_guard guard(g_lock);
    g_lines.append({type, QString::fromUtf8(context.category ? context.category : ""), message});
}
} // namespace

LogCapture::LogCapture()
{
    {
        std::lock_guard guard(g_lock);
        g_lines.clear();
    }
    QLoggingCategory::setFilterRules(QStringLiteral("com.vorda.orvoperator.*=true"));
    g_previous = qInstallMessageHandler(handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(g_previous);
    QLoggingCategory::setFilterRules(QString());
}

QList<LogLine> LogCapture::lines() const
{
    std::lock_guard guard(g_lock);
    return g_lines;
}

QStringList LogCapture::messages(const QString &channel) const
{
    const QString category = QStringLiteral("com.vorda.orvoperator.") + channel;
    QStringList out;
    // Walks a copy, so logging elsewhere can go on during the search.
    for (const LogLine &l : lines()) {
        if (l.category == category)
            out.append(l.message);
    }
    return out;
}

bool LogCapture::contains(const QString &channel, const QString &text) const
{
    for (const QString &m : messages(channel)) {
        if (m.contains(text))
            return true;
    }
    return false;
}

} // namespace orv::test
