/*
 * Cuts buffered output at each line feed and passes the decoded lines to a callback that runs
 * under the lock, so it must not call append itself.
 */
#include "media/OutputLineSplitter.h"

#include <QStringDecoder>

namespace orv {

void OutputLineSplitter::append(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    const std::lock_guard lock(m_mutex);
    m_buffer += bytes;
    qsizetype newline = 0;
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray raw = m_buffer.left(newline);
        m_buffer.remove(0, newline + 1);
        // Only whole lines are decoded, so a character split between two reads survives.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = QString(decoder.decode(raw)).trimmed();
        if (decoder.hasError() || line.isEmpty())
            continue;
        m_onLine(line);
    }
}

} // namespace orv
