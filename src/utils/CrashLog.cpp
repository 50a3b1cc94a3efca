/*
 * Stores one time-stamped record in a fixed file of the given folder and hands it back once.
 * save() replaces the file; loadAndClear() reads and deletes it, so a second load finds nothing
 * until the next save.
 */
#include "utils/CrashLog.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/DateCoding.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace orv {

CrashLog &CrashLog::shared()
{
    static CrashLog instance(AppPaths::baseDirectory());
    return instance;
}

CrashLog::CrashLog(const QString &directory) : m_filePath(directory + u"/last_crash.log")
{
    if (!QFileInfo(directory).isDir())
        AppPaths::ensurePrivateDirectory(directory);
}

void CrashLog::save(const QString &text) const
{
    const QString record = u'[' + iso8601(QDateTime::currentDateTimeUtc()) + u"]\n" + text + u"\n\n";
    (void)writeFileAtomically(m_filePath, record.toUtf8());
}

std::optional<QString> CrashLog::loadAndClear() const
{
    if (!QFileInfo::exists(m_filePath))
        return std::nullopt;
    auto bytes = readWholeFile(m_filePath);
    // Removed before the checks below, so an unreadable or badly encoded record does not come back
    // at the next start.
    QFile::remove(m_filePath);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace orv
