#include "platform/ByteCount.h"

#include <QLocale>

namespace orv {

QString formattedByteCount(qint64 bytes)
{
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QString::number(bytes) + QStringLiteral(" bytes");
    const QLocale pt(QLocale::Portuguese, QLocale::Brazil);
    const double kb = double(bytes) / 1000.0;
    if (kb < 1000.0)
        return pt.toString(qRound64(kb)) + QStringLiteral(" KB");
    const double mb = kb / 1000.0;
    if (mb < 1000.0)
        return pt.toString(mb, 'f', 1) + QStringLiteral(" MB");
    const double gb = mb / 1000.0;
    if (gb < 1000.0)
        return pt.toString(gb, 'f', 2) + QStringLiteral(" GB");
    return pt.toString(gb / 1000.0, 'f', 2) + QStringLiteral(" TB");
}

} // namespace orv
